// A one-card (or few-card) PC for the scenarios of the read-only commands:
// machine.toml, vevederu.cfg and the cards' ROM images in a fresh directory.
#pragma once
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "../../tools/bios_image_builder.h"
#include "../support/scenario.h"

namespace readcommands {

const std::string kBanner = "\nKestrova Flash Utility V1.1\n\nThis is ATi VGA card\n";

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

inline std::string text(const biosimage::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string cardToml(const Card& card) {
    char ids[96];
    std::snprintf(ids, sizeof ids, "vendor = 0x1002\ndevice = 0x%04X\n", card.device);
    return "[[card]]\nat = \"" + card.at + "\"\n" + ids + card.extra + "[card.ati]\nrom_type = " +
           std::to_string(card.romType) + "\nflash = \"" + card.flash + "\"\nimage = \"" + card.image + "\"\n";
}

// Writes the machine, the configuration and every card's ROM.
inline void install(const scenario::Directory& directory, const std::vector<Card>& cards) {
    std::string toml;
    for (const Card& card : cards) {
        toml += cardToml(card);
        directory.write(card.image, text(card.rom));
    }
    directory.write("machine.toml", toml);
    directory.write("vevederu.cfg", kConfig);
}

// What the part holds: the image, and FFh up to the part's size.
inline std::string partContents(const biosimage::Bytes& rom, size_t partSize) {
    std::string contents = text(rom);
    contents.resize(partSize, '\xFF');
    return contents;
}

inline uint16_t sum16(const std::string& bytes) {
    return uint16_t(std::accumulate(bytes.begin(), bytes.end(), 0u,
                                    [](unsigned s, char c) { return s + uint8_t(c); }));
}

}  // namespace readcommands
