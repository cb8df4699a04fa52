// The whole ROM copied into memory, as saving, comparing and the CRC need it.
#pragma once
#include <cstdint>
#include <memory>

struct RomCopy {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

// Sizes the ROM, prints its size and copies it. Prints why on failure; the
// PROM pins are off again on every way out. `countsOnShortRead` adds the
// counts line to the short-read message.
bool copyWholeRom(uint8_t type, RomCopy& copy, bool countsOnShortRead);
