// Saving the ROM, comparing it with a file, and its Control Block version
// with the CRC-32.
#include <cstdio>
#include <cstring>

#include "nv/image/rom_copy.h"
#include "nv/image/rom_image.h"

namespace {
constexpr uint8_t kControlBlockSignature[] = {0xFF, 0x7F, 0x4E, 0x56};  // FFh 7Fh "NV"
constexpr uint32_t kControlBlockLength = 14;
}  // namespace

// The first signature; a block too short to hold the version bytes before
// the end of the ROM is no block.
bool findControlBlock(const uint8_t* bytes, uint32_t size, uint32_t& block) {
    const uint32_t signature = sizeof kControlBlockSignature;
    if (size < signature) return false;
    // Each start found by the signature's third byte ('N'; a ROM is full of
    // FFh), then compared whole.
    const uint8_t* const lastThird = bytes + size - signature + 2;
    for (const uint8_t* at = bytes + 2; at <= lastThird; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, kControlBlockSignature[2], size_t(lastThird - at) + 1));
        if (at == nullptr) break;
        if (std::memcmp(at - 2, kControlBlockSignature, signature) == 0) {
            block = uint32_t(at - 2 - bytes);
            return block + kControlBlockLength <= size;
        }
    }
    return false;
}

bool saveRom(uint8_t type, FILE* file) {
    RomCopy rom;
    if (!copyWholeRom(type, rom, false))
        return false;
    if (std::fwrite(rom.bytes.get(), 1, rom.size, file) < rom.size) {
        std::printf("Error: file write error.");
        return false;
    }
    return true;
}

bool compareRomWithFile(uint8_t type, FILE* file, uint32_t imageOffset, int32_t& firstDifference) {
    firstDifference = -1;
    RomCopy rom;
    if (!copyWholeRom(type, rom, true))
        return false;
    if (std::fseek(file, static_cast<long>(imageOffset), SEEK_SET) != 0) return false;
    uint32_t i = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (i == rom.size) {
            std::printf("Error: File size > EEPROM size %u\n", rom.size);
            firstDifference = static_cast<int32_t>(i);
            return true;
        }
        if (static_cast<uint8_t>(c) != rom.bytes[i]) {
            std::printf("Error: EEPROM miscompared with file\n");
            firstDifference = static_cast<int32_t>(i);
            return true;
        }
        ++i;
    }
    if (std::ferror(file)) return false;  // a read error is no end of the file
    if (i < rom.size) {
        std::printf("Error: File size < EEPROM size %u\n", rom.size);
        firstDifference = static_cast<int32_t>(i);
    }
    return true;
}

bool showVersionAndCrc(uint8_t type) {
    RomCopy rom;
    if (!copyWholeRom(type, rom, false))
        return false;
    uint32_t block = 0;
    if (!findControlBlock(rom.bytes.get(), rom.size, block)) {
        std::printf("Error: Did not find EEPROM BIOS Control Block start signature.\n");
        return false;
    }
    const uint8_t* b = rom.bytes.get() + block;
    if (b[kControlBlockVersion] == 0) {
        std::printf("EEPROM BIOS version is unavailable for Control Block version 0\n");
    } else {
        const uint8_t* v = b + kControlBlockBiosVersion;
        std::printf("EEPROM BIOS version is : ");
        std::printf("%2X.", v[3]);
        std::printf("%02X.", v[2]);
        std::printf("%02X.", v[1]);
        std::printf("%02X\n", v[0]);
    }
    std::printf("EEPROM BIOS ~CRC32  is : %08Xh\n", ~crc32(rom.bytes.get(), rom.size));
    return true;
}
