// A one-card (or few-card) PC for the scenarios of the read-only commands:
// machine.toml, vevederu.cfg and the cards' ROM images in a fresh directory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "../../tools/bios_image_builder.h"
#include "../support/console_lines.h"
#include "../support/machine_file.h"
#include "../support/rom_match.h"
#include "../support/scenario.h"

namespace readcommands {

const std::string kBanner = consolelines::kAtiBanner;

// Chip definitions covering the device IDs used here, both ROM kinds.
const std::string kConfig =
    "asic 5000 F000 PARCHIP FFFF 0 0\n"
    "asic_sf 5000 F000 SERCHIP FFFF 0 0\n"
    "asic 4C57 FFFF HDCPCHIP FFFF 0 0\n"
    "asic_sf 4C57 FFFF HDCPCHIP FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n";

struct Card {
    std::string at = "01:00.0";
    uint16_t device = 0x5159;
    unsigned romType = 4;            // 4 "Parallel", 5 "ATMEL" (128 KB), 6 "ST M25P05" (64 KB)
    std::string flash = "SST39VF010";
    std::string extra{};             // further [[card]] lines (base address registers)
    biosimage::Bytes rom{};
    std::string image = "card0.rom";
};

using machinefile::text;
using rommatch::partContents;

inline std::string cardToml(const Card& card) {
    using machinefile::line;
    return machinefile::cardToml({.at = card.at,
                                  .vendor = machinefile::kAti,
                                  .device = card.device,
                                  .pci = card.extra,
                                  .table = line("rom_type", card.romType) + line("flash", card.flash) +
                                           line("image", card.image)});
}

// Writes the machine, the configuration and every card's ROM.
inline void install(const scenario::Directory& directory, const std::vector<Card>& cards) {
    machinefile::installCards(directory, cards, cardToml, kConfig);
}

inline uint16_t sum16(const std::string& bytes) {
    unsigned sum = 0;
    const auto* byte = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); ++i) sum += byte[i];
    return uint16_t(sum);
}

// What "-s" prints for the file it saved.
inline std::string savedLines(const std::string& file, const std::string& bytes) {
    char line[128];
    std::snprintf(line, sizeof line, "     Size = %zu Bytes      Checksum = 0x%04X\n", bytes.size(), sum16(bytes));
    return "File '" + file + "':\n" + line;
}

}  // namespace readcommands
