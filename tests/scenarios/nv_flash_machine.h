// The PCs of the NVIDIA flash scenarios: one NVIDIA card with its EEPROM,
// the BIOS images on the card and in the files to flash, and the console
// lines every flash prints.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../tools/bios_image_builder.h"
#include "../support/built_images.h"
#include "../support/console_lines.h"
#include "../support/machine_file.h"
#include "../support/rom_match.h"
#include "../support/scenario.h"

namespace nvflash {

using biosimage::Bytes;
using scenario::traceEvents;

using machinefile::KiB;
constexpr uint16_t kDevice = consolelines::kNvDevice;
constexpr uint32_t kBar0 = 0xE0000000;
constexpr uint32_t kRegisterWindow = consolelines::kNvRegisterWindow;

struct Card {
    std::string eeprom = "SST39SF010";
    bool serial = false;
    uint32_t partSize = 128 * KiB;
    uint16_t device = kDevice;
    std::string nv{};      // more [card.nv] lines (id, protected)
    std::string fault{};   // [card.fault] lines
    std::string machine{};  // lines before the card (keyboard_locks)
    Bytes rom{};
};

using machinefile::text;
using rommatch::sameRom;

inline void install(const scenario::Directory& directory, const Card& card) {
    using machinefile::flag;
    using machinefile::line;
    char bar0[32];
    std::snprintf(bar0, sizeof bar0, "bar0 = 0x%08X\n", kBar0);
    const std::string toml = machinefile::cardToml({.vendor = machinefile::kNvidia,
                                                    .device = card.device,
                                                    .pci = bar0,
                                                    .table = line("eeprom", card.eeprom) +
                                                             flag("serial", card.serial) +
                                                             line("image", "card0.rom") + card.nv,
                                                    .fault = card.fault});
    machinefile::install(directory, card.machine + toml, {{"card0.rom", card.rom}});
}

// The EEPROM BIOS Control Block: version 1, BIOS version 4.34.20.21.
constexpr uint32_t kControlBlockOffset = 0x600;
inline biosimage::Patch controlBlock() {
    return {kControlBlockOffset, {0xFF, 0x7F, 0x4E, 0x56, 0x00, 0x01, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04}};
}
// The first field is padded to two places with a space.
const std::string kVersionLine = "EEPROM BIOS version is :  4.34.20.21\n";

// An NVIDIA BIOS image with a maker block of this board variant (none when
// `variant` is negative); `fill` makes the files differ from the card's in
// nearly every byte, so a byte left unwritten shows.
inline Bytes bios(int variant, uint8_t fill, uint32_t size = 64 * KiB, uint16_t device = kDevice) {
    return builtimages::once(
        [&] {
            biosimage::Image layout{.size = size, .vendor = 0x10DE, .device = device, .partNumber = "", .fill = fill};
            if (variant >= 0) layout.maker = biosimage::MakerBlock{.model = "KV5200", .variant = uint8_t(variant)};
            layout.patches.push_back(controlBlock());
            return biosimage::build(layout);
        },
        variant, fill, size, device);
}
inline Bytes cardBios(int variant = 3) { return bios(variant, 0xA5); }
inline Bytes fileBios(int variant = 3, uint32_t size = 64 * KiB) { return bios(variant, 0x5A, size); }

// What a part holds after a run: `written` over `before`, FFh past both.
inline std::string partContents(const Bytes& before, const Bytes& written, uint32_t partSize) {
    std::string contents = text(before);
    contents.resize(partSize, '\xFF');
    for (size_t i = 0; i < written.size() && i < partSize; ++i) contents[i] = char(written[i]);
    return contents;
}
inline std::string erased(uint32_t partSize) { return std::string(partSize, '\xFF'); }

// The standard CRC-32 (IEEE 802.3), bit by bit: the program's is table-driven.
inline uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::string format(const char* pattern, unsigned value) {
    char line[128];
    std::snprintf(line, sizeof line, pattern, value);
    return line;
}

// Everything up to the flash operation: banner, the warning, the chip search.
inline std::string startLines() { return consolelines::nvStartLines(); }

const std::string kChipLine = consolelines::kNvChipLine;

// From the chip line to the PCI ID check, for the file `name`.
inline std::string openLines(const std::string& name, const std::string& eepromLine) {
    return consolelines::nvOpenLines(name, eepromLine);
}
const std::string kIdsMatch = "ROM file and chip PCI Vendor, Device IDs match.\n";

const std::string kChipErase =
    "\nThe screen will go *BLANK* for about 10 seconds during software EEPROM erase\n"
    "..........\nSoftware EEPROM erase finished.\n";
const std::string kNoErase = "Software EEPROM erase unnecessary.\n";
const std::string kBlank = "\nThe screen will go *BLANK* for several seconds during EEPROM write.\n";
const std::string kFailed = "\nFlash Update Failed.\n";
const std::string kCycleError = "Error: Programming cycle had an error ... Aborting.\n";

inline std::string writingLines(const std::string& name, int dots) {
    return "Writing Flash with file " + name + ".\n" + kBlank + std::string(size_t(dots), '.');
}

// From the success line to the CRC of the ROM the run left (its first
// `romSize` bytes, the size the new image declares).
inline std::string successLines(const std::string& name, const std::string& rom, uint32_t romSize = 64 * KiB) {
    const std::string size = format("ROM size = %u bytes\n", romSize);
    return "\nFlash Update Successful.\nComparing entire ROM.\n" + size + "Compared EEPROM with " + name +
           " successfully, no miscompares.\nGetting ROM version and checksum.\n" + size + kVersionLine +
           format("EEPROM BIOS ~CRC32  is : %08Xh\n", crc32(rom.substr(0, romSize)));
}


// The lengths of the beeps, in order.
inline std::vector<int> beepLengths(const std::string& trace) {
    std::vector<int> lengths;
    for (const std::string& line : traceEvents(trace, "beep")) {
        size_t at = line.find("\"ms\":");
        lengths.push_back(at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 5));
    }
    return lengths;
}

}  // namespace nvflash
