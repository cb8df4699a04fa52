// The ROM's size from its header, and the whole ROM read into memory.
#include <cstdio>
#include <new>

#include "image/bios_image.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/image/rom_copy.h"
#include "nv/image/rom_image.h"

namespace {
constexpr uint32_t kLengthByte = 0x02;
constexpr uint32_t kTvEnabled = 0x34;
constexpr uint32_t kTvStructure = 0x36;
constexpr uint8_t kTvPresent = 0x80;

// The size rule over any source of ROM bytes; 0 for a length byte of 0.
template <typename ByteAt>
uint32_t sizeFromHeader(ByteAt byteAt) {
    uint32_t size = static_cast<uint32_t>(byteAt(kLengthByte)) * 512;
    if (size == 0)
        return 0;
    // The TV data structure may lie past the image length the header gives
    // (starting right at its end counts); the ROM then reaches to the
    // structure's end. Both reads stay inside the window (the word is below
    // 64 KB).
    if (byteAt(kTvEnabled) & kTvPresent) {
        const uint32_t tv = byteAt(kTvStructure) | static_cast<uint32_t>(byteAt(kTvStructure + 1)) << 8;
        if (tv >= size)
            size = tv + static_cast<uint32_t>(byteAt(tv + 1)) * 128;
    }
    return size;
}

}  // namespace

uint32_t romSizeOf(const uint8_t* bytes, uint32_t size) {
    return sizeFromHeader([&](uint32_t n) { return imageByte(bytes, size, n); });
}

bool readRomSize(uint32_t& size) {
    size = sizeFromHeader([](uint32_t n) { return romByte(n); });
    if (size == 0) {
        std::printf("Error: found zero ROM size.\n");
        return false;
    }
    return true;
}

bool copyWholeRom(uint8_t type, RomCopy& copy, bool countsOnShortRead) {
    if (!enablePromPins())
        return false;
    uint32_t size = 0;
    if (!readRomSize(size)) {
        disablePromPins();
        std::printf("Error: Getting ROM size.\n");
        return false;
    }
    std::printf("ROM size = %u bytes\n", size);
    copy.bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!copy.bytes) {
        disablePromPins();
        std::printf("Error: Cannot allocate memory for ROM image.\n");
        return false;
    }
    const int copied = readRom(type, copy.bytes.get(), 0, size);
    disablePromPins();
    if (static_cast<uint32_t>(copied) < size) {
        std::printf("Error: did not copy entire ROM.\n");
        if (countsOnShortRead)
            std::printf("       bytes copied=%u, bytes from ROM[2] = %u.\n", static_cast<uint32_t>(copied), size);
        copy.bytes.reset();
        return false;
    }
    copy.size = size;
    return true;
}
