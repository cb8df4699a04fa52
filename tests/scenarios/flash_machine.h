// The PCs of the flash command's scenarios: ATI cards with parallel flash
// parts, the vevederu.cfg that knows them, the BIOS images on the cards and
// in the files to flash, and the console lines every flash prints.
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

namespace flashtest {

using biosimage::Bytes;

const std::string kBanner = consolelines::kAtiBanner;
const std::string kBell = "\a\a";

// One chip definition a device ID (5B60h only for a serial ROM); the parts
// the cards below carry. W39L010 is left out on purpose: a card with it has a
// part the program does not know.
const std::string kConfig =
    "asic 5159 FFFF KV7000 FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic 514C FFFF KV8500 FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic 5157 FFFF KV7500 FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic 4C57 FFFF KV7500M FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic_sf 5B60 FFFF KV9600 FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n"
    "rom D4BF SST39VF512 10000 0\n"
    "rom 07BF SST29EE010 20000 128\n"
    "rom 031F AT49F512 10000 0\n"
    "rom A137 A290011 20000 0\n"
    "repeat 3\n"
    "delay 1\n";

struct Card {
    std::string at = "01:00.0";
    uint16_t device = 0x5159;
    unsigned romType = 4;
    unsigned strap = 0;
    std::string flash = "SST39VF010";
    uint32_t partSize = 0x20000;
    std::string wiring = "normal";
    std::string pci{};    // more [[card]] lines (command, class, ...)
    std::string ati{};    // more [card.ati] lines
    std::string fault{};  // [card.fault] lines
    Bytes rom{};
    std::string image = "card0.rom";
};

using machinefile::text;
using rommatch::partContents;
using rommatch::sameRom;

inline std::string cardToml(const Card& card) {
    using machinefile::line;
    return machinefile::cardToml({.at = card.at,
                                  .vendor = machinefile::kAti,
                                  .device = card.device,
                                  .pci = card.pci,
                                  .table = line("rom_type", card.romType) + line("strap", card.strap) +
                                           line("flash", card.flash) + line("wiring", card.wiring) +
                                           line("image", card.image) + card.ati,
                                  .fault = card.fault}) +
           "\n";
}

// Writes the machine, the configuration and every card's ROM.
inline void install(const scenario::Directory& directory, const std::vector<Card>& cards,
                    const std::string& config = kConfig) {
    machinefile::installCards(directory, cards, cardToml, config);
}

// A card's BIOS: 64 KB of a chip's image with a part number.
inline Bytes cardBios(uint16_t device = 0x5159, const std::string& partNumber = "113-50501-101") {
    return builtimages::once([&] { return biosimage::build({.device = device, .partNumber = partNumber}); }, device,
                             partNumber);
}

// A file's BIOS: unlike the card's in nearly every byte, so that a byte
// left unwritten shows.
inline Bytes fileBios(uint16_t device = 0x5159, const std::string& partNumber = "113-50501-102",
                      uint32_t size = 0x10000) {
    return builtimages::once(
        [&] { return biosimage::build({.size = size, .device = device, .partNumber = partNumber, .fill = 0x5A}); },
        device, partNumber, size);
}

// The lines of the checks up to the write, for a card and a file with part
// numbers (empty: none).
inline std::string checkLines(const std::string& cardPart, uint16_t fileDevice, uint16_t cardDevice,
                              const std::string& filePart) {
    std::string lines = "Parallel ROM\n";
    if (!cardPart.empty()) lines += "ROM BiosP/N  = " + cardPart + "\n";
    char ids[96];
    std::snprintf(ids, sizeof ids, "   BIOS DeviceID = 0x%04X \n   ASIC DeviceID = 0x%04X\n", fileDevice, cardDevice);
    lines += ids;
    if (!filePart.empty()) lines += "   File BiosP/N = " + filePart + "\n";
    return lines;
}

// The usual checks: card 113-50501-101, file 113-50501-102, both 5159h.
inline std::string checkLines() { return checkLines("113-50501-101", 0x5159, 0x5159, "113-50501-102"); }

inline std::string flashType(uint16_t romId, const std::string& name) {
    char line[64];
    std::snprintf(line, sizeof line, "Flash type = %04X, %s\n", romId, name.c_str());
    return line;
}

inline std::string countLine(const char* format, uint32_t count, uint32_t size) {
    char line[96];
    std::snprintf(line, sizeof line, format, int(count), int(size));
    return line;
}

// From "written" to "verified" after a good write.
inline std::string successLines(uint32_t size, bool checksum, bool hdcp = false) {
    std::string lines = countLine(hdcp ? "%d of %d bytes written (top 1k HDCP ROM area skipped)\n"
                                       : "%d of %d bytes written\n",
                                  size, size);
    lines += "Flash ROM is locked.\n";
    if (checksum) lines += "Flash ROM checksum OK.\n";
    return lines + countLine("%d of %d bytes verified.\n", size, size);
}

// The result reporting's error line, without the wait ("-nw").
const std::string kErrorLine = "\n   ERROR 0FL01";

}  // namespace flashtest
