// The EEPROM parts of NVIDIA boards by maker and device code. Maker codes
// that share a device list form one group.
#pragma once
#include <cstdint>

struct EepromTypeRow {
    uint8_t group;      // index into the maker groups
    uint8_t device;
    const char* text;   // printed as it stands, line break included
    uint8_t type;       // eepromType: selects erase and programming
};

// The row for these codes, or nullptr when the part is not supported.
const EepromTypeRow* findEepromType(uint8_t maker, uint8_t device);
