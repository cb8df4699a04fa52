#include "nv/eeprom/eeprom_types.h"

namespace {

enum Group : uint8_t { kAtmelGroup, kAmdGroup, kSstGroup, kPmcGroup, kNoGroup };

struct MakerRow {
    uint8_t maker;
    Group group;
};

// DAh and 37h answer for re-marked SST-compatible parts; 20h and 5Eh for
// PMC, ST and TENX serial parts.
constexpr MakerRow kMakers[] = {
    {0x1F, kAtmelGroup}, {0x01, kAmdGroup}, {0xBF, kSstGroup}, {0xDA, kSstGroup},
    {0x37, kSstGroup},   {0x9D, kPmcGroup}, {0x20, kPmcGroup}, {0x5E, kPmcGroup},
};

constexpr EepromTypeRow kEepromTypes[] = {
    {kAtmelGroup, 0x5D, "Atmel 5.0,3.0,2.7V 29C512 Flash ROM\n", 19},
    {kAtmelGroup, 0x3D, "Atmel 3.0V 29LV512 Flash ROM\n", 20},
    {kAtmelGroup, 0x03, "Atmel 5.0,3.0,2.7V 49F/BV512 Flash ROM\n", 22},
    {kAtmelGroup, 0x05, "Atmel 5.0V-only 49F001 Flash ROM\n", 23},
    {kAtmelGroup, 0x04, "Atmel 5.0V-only 49F001T Flash ROM\n", 24},
    {kAtmelGroup, 0x17, "Atmel 5.0/3.0/2.7V 49F/LV/BV010 Flash ROM\n", 25},
    {kAtmelGroup, 0x40, "Atmel S2.7-3.6V AT25F512 Flash EEPROM\n", 26},
    {kAtmelGroup, 0x60, "Atmel S2.7-3.6V AT25F1024 Flash EEPROM\n", 27},
    {kAmdGroup, 0x6E, "AMD 2.7V-only 29LV010 Page Mode EEPROM\n", 28},
    {kAmdGroup, 0xED, "AMD 2.7V-only 29LV001BB Page Mode EEPROM\n", 29},
    {kAmdGroup, 0x6D, "AMD 2.7V-only 29LV001BT Page Mode EEPROM\n", 30},
    {kSstGroup, 0x5D, "SST 5.0V-only 29EE512 Page Mode EEPROM\n", 1},
    {kSstGroup, 0x3D, "SST 2.9/2.7V 29LE/VE512 Page Mode EEPROM\n", 2},
    {kSstGroup, 0x07, "SST 5.0V-only 29EE010 Page Mode EEPROM\n", 3},
    {kSstGroup, 0x08, "SST 2.9/2.7V 29LE/VE010 Page Mode EEPROM\n", 4},
    {kSstGroup, 0xD4, "SST 2.7-3.6V 39VF512 Flash EEPROM\n", 5},
    {kSstGroup, 0xD5, "SST 2.7-3.6V 39VF010 Flash EEPROM\n", 6},
    {kSstGroup, 0x48, "SST 2.7-3.6V 25VF512 Flash EEPROM\n", 7},
    {kSstGroup, 0x42, "SST 2.7-3.6V 45LF010 Flash EEPROM\n", 8},
    {kSstGroup, 0xB5, "SST 2.7-3.6V 39SF010 Flash EEPROM\n", 9},
    {kSstGroup, 0xC1, "WINBOND 5V W29C011A/W29EE011 Flash EEPROM\n", 10},
    {kSstGroup, 0x31, "WINBOND 3.3V W39L010P Flash EEPROM\n", 11},
    {kSstGroup, 0x1C, "PMC 3.3V Pm39LV010R Flash EEPROM\n", 12},
    {kSstGroup, 0x7B, "PMC 3.3V Pm25LV512 Flash EEPROM\n", 13},
    {kSstGroup, 0x7C, "PMC 3.3V Pm25LV010 Flash EEPROM\n", 14},
    {kSstGroup, 0x01, "TENX 3.3V ICE25P05 Flash EEPROM\n", 15},
    {kSstGroup, 0xA1, "AMIC 5V A290011 Flash EEPROM\n", 18},
    {kPmcGroup, 0x1C, "PMC 3.3V Pm39LV010R EEPROM\n", 12},
    {kPmcGroup, 0x7B, "PMC 3.3V Pm25LV512 Flash EEPROM\n", 13},
    {kPmcGroup, 0x01, "TENX 3.3V ICE25P05 EEPROM\n", 15},
    {kPmcGroup, 0x05, "ST M25P05 Flash EEPROM\n", 16},
    {kPmcGroup, 0x10, "ST M25P10 Flash EEPROM\n", 17},
};

Group groupOf(uint8_t maker) {
    for (const MakerRow& row : kMakers)
        if (row.maker == maker)
            return row.group;
    return kNoGroup;
}

}  // namespace

const EepromTypeRow* findEepromType(uint8_t maker, uint8_t device) {
    const Group group = groupOf(maker);
    for (const EepromTypeRow& row : kEepromTypes)
        if (row.group == group && row.device == device)
            return &row;
    return nullptr;
}
