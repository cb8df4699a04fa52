// machine.toml for the tests' PCs, for cards of both vendors: one [[card]]
// with its PCI lines, its vendor's table ([card.ati] or [card.nv]) and its
// faults; and the files a scenario's directory holds beside it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/bios_image_builder.h"
#include "tests/support/scenario.h"

namespace machinefile {

using biosimage::Bytes;

constexpr uint32_t KiB = 1024;

constexpr uint16_t kAti = 0x1002;
constexpr uint16_t kNvidia = 0x10DE;

// Bytes as a file's text, copied at once (an image is up to megabytes).
inline std::string text(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct CardLines {
    std::string at = "01:00.0";
    uint16_t vendor = kAti;
    uint16_t device = 0;
    std::string pci{};     // further [[card]] lines (link, bars, class, command)
    std::string table{};   // the vendor's table: its lines after [card.ati] / [card.nv]
    std::string fault{};   // [card.fault] lines; none: no such table
};

inline std::string cardToml(const CardLines& card) {
    char head[160];
    std::snprintf(head, sizeof head, "[[card]]\nat = \"%s\"\nvendor = 0x%04X\ndevice = 0x%04X\n", card.at.c_str(),
                  card.vendor, card.device);
    std::string toml = head + card.pci + (card.vendor == kNvidia ? "[card.nv]\n" : "[card.ati]\n") + card.table;
    if (!card.fault.empty()) toml += "[card.fault]\n" + card.fault;
    return toml;
}

// One `key = value` line of the machine file.
inline std::string line(const std::string& key, unsigned value) { return key + " = " + std::to_string(value) + "\n"; }
inline std::string line(const std::string& key, const std::string& value) { return key + " = \"" + value + "\"\n"; }
inline std::string line(const std::string& key, const char* value) { return line(key, std::string(value)); }
inline std::string flag(const std::string& key, bool value) { return key + " = " + (value ? "true" : "false") + "\n"; }

// Writes the cards' images (name, bytes), machine.toml and, when given,
// vevederu.cfg.
inline void install(const scenario::Directory& directory, const std::string& toml,
                    const std::vector<std::pair<std::string, Bytes>>& images,
                    const std::optional<std::string>& config = std::nullopt) {
    for (const auto& [name, bytes] : images) directory.write(name, text(bytes));
    directory.write("machine.toml", toml);
    if (config) directory.write("vevederu.cfg", *config);
}

// Writes a PC of these cards: each card's [[card]] by `cardToml`, and its
// `rom` in its `image` file (a card with an empty rom: none, unless
// `emptyImages`); vevederu.cfg when given.
template <typename Card, typename CardToml>
void installCards(const scenario::Directory& directory, const std::vector<Card>& cards, CardToml cardToml,
                  const std::optional<std::string>& config, bool emptyImages = true) {
    std::string toml;
    std::vector<std::pair<std::string, Bytes>> images;
    for (const Card& card : cards) {
        toml += cardToml(card);
        if (emptyImages || !card.rom.empty()) images.emplace_back(card.image, card.rom);
    }
    install(directory, toml, images, config);
}

}  // namespace machinefile
