// EEPROM identification on parallel and serial boards, through the save:
// the codes line, the part's text, and what the save does with it.
#include "nv_read_machine.h"

namespace nvread::nv_identify_test {

struct IdCase {
    const char* eeprom;
    bool serial;
    const char* id;    // an id override (a re-marked part), or ""
    const char* line;  // the codes and the part, or the not-found text
};

const char* const kNotFound = "Supported EEPROM not found.\n";

const IdCase kIdCases[] = {
    // Parallel boards: JEDEC software ID through the ROM window.
    {"SST29EE512", false, "", "(BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n"},
    {"SST29LE512", false, "", "(BF,3D) : SST 2.9/2.7V 29LE/VE512 Page Mode EEPROM\n"},
    {"SST29EE010", false, "", "(BF,07) : SST 5.0V-only 29EE010 Page Mode EEPROM\n"},
    {"SST29LE010", false, "", "(BF,08) : SST 2.9/2.7V 29LE/VE010 Page Mode EEPROM\n"},
    {"SST39VF512", false, "", "(BF,D4) : SST 2.7-3.6V 39VF512 Flash EEPROM\n"},
    {"SST39VF010", false, "", "(BF,D5) : SST 2.7-3.6V 39VF010 Flash EEPROM\n"},
    {"SST39SF010", false, "", "(BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM\n"},
    {"W29C011A", false, "", "(DA,C1) : WINBOND 5V W29C011A/W29EE011 Flash EEPROM\n"},
    {"W39L010", false, "", "(DA,31) : WINBOND 3.3V W39L010P Flash EEPROM\n"},
    {"A290011", false, "", "(37,A1) : AMIC 5V A290011 Flash EEPROM\n"},
    {"AT29C512", false, "", "(1F,5D) : Atmel 5.0,3.0,2.7V 29C512 Flash ROM\n"},  // the maker group decides
    {"AT29LV512", false, "", "(1F,3D) : Atmel 3.0V 29LV512 Flash ROM\n"},
    {"AT49F512", false, "", "(1F,03) : Atmel 5.0,3.0,2.7V 49F/BV512 Flash ROM\n"},
    {"AT49F001", false, "", "(1F,05) : Atmel 5.0V-only 49F001 Flash ROM\n"},
    {"AT49F001T", false, "", "(1F,04) : Atmel 5.0V-only 49F001T Flash ROM\n"},
    {"AT49F010", false, "", "(1F,17) : Atmel 5.0/3.0/2.7V 49F/LV/BV010 Flash ROM\n"},
    {"Am29LV010", false, "", "(01,6E) : AMD 2.7V-only 29LV010 Page Mode EEPROM\n"},
    {"Am29LV001BT", false, "", "(01,ED) : AMD 2.7V-only 29LV001BB Page Mode EEPROM\n"},
    {"Am29LV001BB", false, "", "(01,6D) : AMD 2.7V-only 29LV001BT Page Mode EEPROM\n"},
    {"Pm39LV010", false, "", "(9D,1C) : PMC 3.3V Pm39LV010R EEPROM\n"},
    {"SST29EE512", false, "[0xDA, 0x5D]", "(DA,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n"},
    {"SST29EE512", false, "[0x37, 0x5D]", "(37,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n"},
    {"Pm39LV010", false, "[0xBF, 0x1C]", "(BF,1C) : PMC 3.3V Pm39LV010R Flash EEPROM\n"},
    {"Pm39LV010", false, "[0x20, 0x1C]", "(20,1C) : PMC 3.3V Pm39LV010R EEPROM\n"},
    {"AT49F512", false, "[0x1F, 0x65]", "(1F,65) : "},
    {"rom", false, "", "(55,AA) : "},  // no ID mode: the first two bytes of the image
    // Serial boards: 15h, then ABh, then the one-bit-late 90h.
    {"AT25F1024", true, "", "(1F,60) : Atmel S2.7-3.6V AT25F1024 Flash EEPROM\n"},
    {"AT25F512", true, "[0x1F, 0x40]", "(1F,40) : Atmel S2.7-3.6V AT25F512 Flash EEPROM\n"},
    {"AT25F512A", true, "", "(1F,65) : "},
    // A 15h answer that starts with the continuation code: the two bytes
    // after the first two count.
    {"AT25F512A", true, "[0x7F, 0x7F, 0x9D, 0x7B]", "(9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n"},
    {"M25P05", true, "", "(20,05) : ST M25P05 Flash EEPROM\n"},
    {"M25P10", true, "", "(20,10) : ST M25P10 Flash EEPROM\n"},
    {"ICE25P05", true, "", "(20,01) : TENX 3.3V ICE25P05 EEPROM\n"},
    {"SST25VF512", true, "", "(BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n"},
    {"SST45LF010", true, "", "(BF,42) : SST 2.7-3.6V 45LF010 Flash EEPROM\n"},
    {"Pm25LV512", true, "", "(9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n"},
    {"Pm25LV010", true, "", "(9D,7C) : "},  // 7Ch is listed in the SST group only
    {"Pm25LV010", true, "[0xBF, 0x7C]", "(BF,7C) : PMC 3.3V Pm25LV010 Flash EEPROM\n"},
    {"Pm25LV512", true, "[0xBF, 0x7B]", "(BF,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n"},
    {"Pm25LV512", true, "[0xBF, 0x01]", "(BF,01) : TENX 3.3V ICE25P05 Flash EEPROM\n"},
};

TEST(NvIdentify, EveryPathOfTheTable) {
    const Bytes rom = biosimage::build(newLayout());
    for (const IdCase& c : kIdCases) {
        SCOPED_TRACE(std::string(c.eeprom) + " " + c.id);
        scenario::Directory dir;
        Card card{.eeprom = c.eeprom, .serial = c.serial};
        if (*c.id != '\0') card.nv = std::string("id = ") + c.id + "\n";
        install(dir, card, rom);
        dir.write("A.ROM", "the old save");
        std::string trace;
        scenario::Result r = runTraced(dir, {"-s", "A.ROM"}, trace);
        const std::string idLine = std::string("EEPROM man.ID,devcode ") + c.line;
        const bool found = idLine.back() == '\n';
        if (found) {
            EXPECT_EQ(r.out, startLines() + saveLines("A.ROM", idLine, 65536));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(dir.read("A.ROM"), text(rom));
            EXPECT_TRUE(beeps(trace).empty());
        } else {
            EXPECT_EQ(r.out, startLines() + kChipLine + "Opened A.ROM successfully.\n"
                                 "Checking for supported EEPROM...\n" + idLine + kNotFound +
                                 "ERROR: Supported EEPROM not found.\n");
            EXPECT_EQ(r.status, 5);
            EXPECT_EQ(dir.read("A.ROM"), "the old save") << "a failed save keeps the file it would replace";
            EXPECT_EQ(beeps(trace), kTwoBeeps);
        }
    }
}

// PROM pins that never switch on: every operation fails before it reads the
// part, and the file a save would replace is kept.
TEST(NvIdentify, PinsThatDoNotSwitch) {
    struct PinsCase {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::string pins = "Error: Could not enable the PROM pins!\nError: accessing EEPROM\n";
    const PinsCase cases[] = {
        {{"-v"}, pins},
        {{"-c"}, pins},
        {{"-s", "A.ROM"}, kChipLine + "Opened A.ROM successfully.\nChecking for supported EEPROM...\n" + pins},
    };
    for (bool serial : {false, true}) {
        for (const PinsCase& c : cases) {
            scenario::Directory dir;
            install(dir, Card{.eeprom = serial ? "M25P05" : "SST29EE512", .serial = serial,
                              .fault = "pins_stuck = true\n"},
                    biosimage::build(newLayout()));
            dir.write("A.ROM", "the old save");
            std::string trace;
            scenario::Result r = runTraced(dir, c.arguments, trace);
            EXPECT_EQ(r.out, startLines() + c.out) << c.arguments[0];
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(beeps(trace), kTwoBeeps);
            EXPECT_EQ(dir.read("A.ROM"), "the old save");
        }
    }
}

}  // namespace nvread::nv_identify_test
