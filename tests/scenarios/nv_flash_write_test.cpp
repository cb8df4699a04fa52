// A good flash on every procedure group of the NVIDIA path: the whole
// console, the status, the beeps and the ROM the card keeps. The card's old
// BIOS and the file's differ in nearly every byte and AND to 00h, so a part
// left unerased or a byte left unwritten fails the compare or the ROM check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_write_test {

struct Procedure {
    const char* name;
    Card card;
    std::string eepromLine;
    std::string eraseLines;  // between the PCI ID check and "Writing Flash"
    int dots;                // of the programming
    bool erased;             // the part is blank past the image afterwards
    std::vector<int> beeps;  // lengths in ms, in order
};

// The chip erase's beeps: the warning, then one after each of its ten dots.
std::vector<int> withChipErase(std::vector<int> rest) {
    std::vector<int> beeps = {60, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    beeps.insert(beeps.end(), rest.begin(), rest.end());
    return beeps;
}

std::vector<Procedure> procedures() {
    return {
        // Byte mode: a dot before every 2048th byte, 32 for 64 KB.
        {"ParallelByte", {.eeprom = "SST39SF010"},
         "EEPROM man.ID,devcode (BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM\n", kChipErase, 32, true,
         withChipErase({60, 10})},
        {"ParallelByteAtmel", {.eeprom = "AT49F512", .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (1F,03) : Atmel 5.0,3.0,2.7V 49F/BV512 Flash ROM\n", kChipErase, 32, true,
         withChipErase({60, 10})},
        // Page mode: no erase, 512 pages with a dot every 16th.
        {"ParallelPage", {.eeprom = "SST29EE512", .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n", kNoErase, 32, false, {60, 10}},
        // The page part that needs a chip erase first; its second half was
        // erased with the rest.
        {"ParallelPageAfterErase", {.eeprom = "W29C011A"},
         "EEPROM man.ID,devcode (DA,C1) : WINBOND 5V W29C011A/W29EE011 Flash EEPROM\n", kChipErase, 32, true,
         withChipErase({60, 10})},
        {"SerialPageC7", {.eeprom = "Pm25LV512", .serial = true, .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n", "", 32, true, {60, 10}},
        {"SerialPageC7St", {.eeprom = "M25P10", .serial = true},
         "EEPROM man.ID,devcode (20,10) : ST M25P10 Flash EEPROM\n", "", 32, true, {60, 10}},
        // A part that ignores C7h: only its own 62h erases it.
        {"SerialPage62", {.eeprom = "AT25F1024", .serial = true},
         "EEPROM man.ID,devcode (1F,60) : Atmel S2.7-3.6V AT25F1024 Flash EEPROM\n", "", 32, true, {60, 10}},
        // Auto-increment: byte 0 goes with the address and is not counted
        // as a step, so the 32nd dot would fall on byte 65536.
        {"SerialAutoIncrement", {.eeprom = "SST25VF512", .serial = true, .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n", "", 31, true, {60, 10}},
        {"Serial45", {.eeprom = "SST45LF010", .serial = true},
         "EEPROM man.ID,devcode (BF,42) : SST 2.7-3.6V 45LF010 Flash EEPROM\n", "", 32, true, {60, 10}},
    };
}

void PrintTo(const Procedure& p, std::ostream* out) { *out << p.name; }

class NvFlashWrite : public ::testing::TestWithParam<Procedure> {};

TEST_P(NvFlashWrite, WritesTheImageWithTheProcedureOfItsType) {
    const Procedure& p = GetParam();
    scenario::Directory directory;
    Card card = p.card;
    card.rom = cardBios();
    install(directory, card);
    const Bytes file = fileBios();
    directory.write("new.rom", text(file));

    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});

    const std::string rom = directory.read("card0.rom");
    const std::string expectedRom = partContents(p.erased ? Bytes{} : card.rom, file, card.partSize);
    EXPECT_TRUE(sameRom(rom, expectedRom));
    EXPECT_EQ(r.out, startLines() + openLines("new.rom", p.eepromLine) + kIdsMatch + p.eraseLines +
                         writingLines("new.rom", p.dots) + successLines("new.rom", expectedRom));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), p.beeps);
}

INSTANTIATE_TEST_SUITE_P(Procedures, NvFlashWrite, ::testing::ValuesIn(procedures()),
                         [](const ::testing::TestParamInfo<Procedure>& info) { return std::string(info.param.name); });

}  // namespace nvflash::nv_flash_write_test
