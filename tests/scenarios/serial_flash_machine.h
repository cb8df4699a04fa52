// PCs with ATI cards whose BIOS sits in a serial part behind the chip's
// serial ROM controller (and, beside them, parallel cards): machine.toml,
// vevederu.cfg and the cards' ROM images in a fresh directory, for the
// scenarios of the flash command's serial branch and of the adapter list.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tools/bios_image_builder.h"
#include "../support/built_images.h"
#include "../support/console_lines.h"
#include "../support/machine_file.h"
#include "../support/rom_match.h"
#include "../support/scenario.h"

namespace serialflash {

const std::string kBanner = consolelines::kAtiBanner;

// Serial definitions for the chips used here (the HDCP chips first, since
// 5157h also matches 5000h/F000h); a parallel one with the write-enable
// script that lets its ID cycles through; a chip with presence tests on the
// ROM type strap in E4h (4 for the parallel kind, 5 for the serial one); and
// chips 4Dxxh, which have a definition for a parallel ROM only.
const std::string kConfig =
    "asic_sf 5157 FFFF HDCPCHIP FFFF 0 0\n"
    "asic_sf 4C57 FFFF HDCPCHIP FFFF 0 0\n"
    "asic_sf 5000 F000 SERCHIP FFFF 0 0\n"
    "asic 5000 F000 PARCHIP FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic 4E50 FFFF DETCHIP E4 F00000 400000\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic_sf 4E50 FFFF DETCHIP E4 F00000 500000\n"
    "asic 4D00 FF00 PARONLY FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n"
    "rom 07BF SST29EE010 20000 128\n";

struct Card {
    std::string at = "01:00.0";
    uint16_t device = 0x5159;
    unsigned romType = 6;
    std::string flash = "M25P05";
    std::string link = "agp";
    std::string extra{};  // further [[card]] lines (class, command)
    std::string ati{};    // further [card.ati] lines (protected, id, wiring)
    std::string fault{};  // [card.fault] lines
    biosimage::Bytes rom{};  // empty: an erased part (no image file)
    std::string image = "card0.rom";
};

using machinefile::text;
using rommatch::partContents;

inline std::string cardToml(const Card& card) {
    using machinefile::line;
    return machinefile::cardToml({.at = card.at,
                                  .vendor = machinefile::kAti,
                                  .device = card.device,
                                  .pci = line("link", card.link) + card.extra,
                                  .table = line("rom_type", card.romType) + line("flash", card.flash) +
                                           line("image", card.image) + card.ati,
                                  .fault = card.fault});
}

// Writes the machine, the configuration and every card's ROM.
inline void install(const scenario::Directory& directory, const std::vector<Card>& cards,
                    const std::string& config = kConfig) {
    machinefile::installCards(directory, cards, cardToml, config, false);
}

// A BIOS image for the chip, told apart from others by its sign-on text and
// its fill, which is not FFh, so that a byte left erased shows.
inline biosimage::Bytes bios(uint16_t device, uint32_t size, const std::string& signOn = "New BIOS\r\n",
                             uint8_t fill = 0x3C) {
    return builtimages::once(
        [&] { return biosimage::build({.size = size, .device = device, .signOn = signOn, .fill = fill}); }, device, size,
        signOn, fill);
}

// The card's old BIOS: 64 KB, a sign-on text and a fill of its own.
inline biosimage::Bytes oldBios(uint16_t device) { return bios(device, 0x10000, "Old BIOS\r\n", 0xC3); }

using rommatch::difference;

// The lines of the serial branch before the part is identified.
inline std::string deviceLines(uint16_t fileDevice, uint16_t cardDevice) {
    char lines[80];
    std::snprintf(lines, sizeof lines, "BIOS DeviceID = 0x%04X \nASIC DeviceID = 0x%04X\n", fileDevice, cardDevice);
    return lines;
}

}  // namespace serialflash
