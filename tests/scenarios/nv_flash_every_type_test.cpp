// Every EEPROM type of the NVIDIA identification table flashes on the
// simulator: each part of the catalogue the table knows (and, for the
// types no real part answers, a part re-marked with the table's codes),
// with a 4 KB image. The procedure groups' whole consoles are in
// nv_flash_write_test.cpp; here the identification, the success lines and
// the ROM.
#include <gtest/gtest.h>

#include <string>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_every_type_test {

struct TypeCase {
    int type;
    const char* eeprom;
    bool serial;
    const char* id;  // a [card.nv] id line for a re-marked part, or ""
    const char* line;
};

const TypeCase kTypes[] = {
    {1, "SST29EE512", false, "", "(BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM"},
    {2, "SST29LE512", false, "", "(BF,3D) : SST 2.9/2.7V 29LE/VE512 Page Mode EEPROM"},
    {3, "SST29EE010", false, "", "(BF,07) : SST 5.0V-only 29EE010 Page Mode EEPROM"},
    {4, "SST29LE010", false, "", "(BF,08) : SST 2.9/2.7V 29LE/VE010 Page Mode EEPROM"},
    {5, "SST39VF512", false, "", "(BF,D4) : SST 2.7-3.6V 39VF512 Flash EEPROM"},
    {6, "SST39VF010", false, "", "(BF,D5) : SST 2.7-3.6V 39VF010 Flash EEPROM"},
    {7, "SST25VF512", true, "", "(BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM"},
    {8, "SST45LF010", true, "", "(BF,42) : SST 2.7-3.6V 45LF010 Flash EEPROM"},
    {9, "SST39SF010", false, "", "(BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM"},
    {10, "W29C011A", false, "", "(DA,C1) : WINBOND 5V W29C011A/W29EE011 Flash EEPROM"},
    {11, "W39L010", false, "", "(DA,31) : WINBOND 3.3V W39L010P Flash EEPROM"},
    {12, "Pm39LV010", false, "", "(9D,1C) : PMC 3.3V Pm39LV010R EEPROM"},
    {12, "Pm39LV010", false, "id = [0xBF, 0x1C]\n", "(BF,1C) : PMC 3.3V Pm39LV010R Flash EEPROM"},
    {13, "Pm25LV512", true, "", "(9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM"},
    // A real Pm25LV010 answers 9Dh, 7Ch, which the table does not hold.
    {14, "Pm25LV010", true, "id = [0xBF, 0x7C]\n", "(BF,7C) : PMC 3.3V Pm25LV010 Flash EEPROM"},
    {15, "ICE25P05", true, "", "(20,01) : TENX 3.3V ICE25P05 EEPROM"},
    {16, "M25P05", true, "", "(20,05) : ST M25P05 Flash EEPROM"},
    {17, "M25P10", true, "", "(20,10) : ST M25P10 Flash EEPROM"},
    {18, "A290011", false, "", "(37,A1) : AMIC 5V A290011 Flash EEPROM"},
    {19, "AT29C512", false, "", "(1F,5D) : Atmel 5.0,3.0,2.7V 29C512 Flash ROM"},
    {20, "AT29LV512", false, "", "(1F,3D) : Atmel 3.0V 29LV512 Flash ROM"},
    {22, "AT49F512", false, "", "(1F,03) : Atmel 5.0,3.0,2.7V 49F/BV512 Flash ROM"},
    {23, "AT49F001", false, "", "(1F,05) : Atmel 5.0V-only 49F001 Flash ROM"},
    {24, "AT49F001T", false, "", "(1F,04) : Atmel 5.0V-only 49F001T Flash ROM"},
    {25, "AT49F010", false, "", "(1F,17) : Atmel 5.0/3.0/2.7V 49F/LV/BV010 Flash ROM"},
    // A real AT25F512 answers 1Fh, 60h, as the AT25F1024 does.
    {26, "AT25F512", true, "id = [0x1F, 0x40]\n", "(1F,40) : Atmel S2.7-3.6V AT25F512 Flash EEPROM"},
    {27, "AT25F1024", true, "", "(1F,60) : Atmel S2.7-3.6V AT25F1024 Flash EEPROM"},
    {28, "Am29LV010", false, "", "(01,6E) : AMD 2.7V-only 29LV010 Page Mode EEPROM"},
    {29, "Am29LV001BT", false, "", "(01,ED) : AMD 2.7V-only 29LV001BB Page Mode EEPROM"},
    {30, "Am29LV001BB", false, "", "(01,6D) : AMD 2.7V-only 29LV001BT Page Mode EEPROM"},
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.type << " " << c.eeprom; }

class NvFlashEveryType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(NvFlashEveryType, Flashes) {
    const TypeCase& c = GetParam();
    scenario::Directory directory;
    install(directory, {.eeprom = c.eeprom, .serial = c.serial, .nv = c.id, .rom = cardBios()});
    const Bytes file = fileBios(3, 4 * KiB);
    directory.write("new.rom", text(file));

    scenario::Result r = directory.run({"-p", "new.rom"});

    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string("EEPROM man.ID,devcode ") + c.line + "\n" + kIdsMatch), std::string::npos)
        << r.out;
    const std::string rom = directory.read("card0.rom");
    const std::string success = successLines("new.rom", rom, 4 * KiB);
    EXPECT_EQ(r.out.compare(r.out.size() - std::min(r.out.size(), success.size()), std::string::npos, success), 0)
        << r.out;
    EXPECT_EQ(rom.substr(0, file.size()), text(file));
}

INSTANTIATE_TEST_SUITE_P(Types, NvFlashEveryType, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                             return "Type" + std::to_string(info.param.type) + "_" + info.param.eeprom +
                                    (info.param.id[0] ? "_remarked" : "");
                         });

}  // namespace nvflash::nv_flash_every_type_test
