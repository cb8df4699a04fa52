// The PCs of the NVIDIA read scenarios: one NVIDIA card (or a few), its
// EEPROM and ROM image, and the console lines every run prints.
#pragma once
#include <cstdint>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../tools/bios_image_builder.h"
#include "../support/console_lines.h"
#include "../support/machine_file.h"
#include "../support/scenario.h"

namespace nvread {

using biosimage::Bytes;
using scenario::traceEvents;

using machinefile::KiB;
constexpr uint16_t kDevice = consolelines::kNvDevice;
constexpr uint32_t kRegisterWindow = consolelines::kNvRegisterWindow;

struct Card {
    std::string eeprom = "SST29EE512";
    bool serial = false;
    bool pfb = true;
    uint16_t device = kDevice;
    std::string at = "01:00.0";
    std::string nv{};     // more [card.nv] lines (id)
    std::string fault{};  // [card.fault] lines
};

using machinefile::text;

inline std::string cardToml(const Card& card, const std::string& image) {
    using machinefile::flag;
    using machinefile::line;
    return machinefile::cardToml({.at = card.at,
                                  .vendor = machinefile::kNvidia,
                                  .device = card.device,
                                  .table = line("eeprom", card.eeprom) + flag("serial", card.serial) +
                                           flag("pfb", card.pfb) + (image.empty() ? "" : line("image", image)) +
                                           card.nv,
                                  .fault = card.fault});
}

// One card holding `rom` in card0.rom.
inline void install(const scenario::Directory& directory, const Card& card, const Bytes& rom) {
    machinefile::install(directory, cardToml(card, "card0.rom"), {{"card0.rom", rom}});
}

// An NVIDIA BIOS of the new layout: a maker block (long form with suffix),
// "Version" with source digit 4, the sign-on text behind "PCIR", and a
// Control Block.
constexpr uint32_t kPcir = 0x180;
constexpr uint32_t kVersionText = 0x300;
inline biosimage::Image newLayout(uint32_t size = 64 * KiB) {
    biosimage::Image layout{.size = size, .vendor = 0x10DE, .device = kDevice, .pcirOffset = kPcir,
                            .partNumber = "", .signOn = "", .fill = 0x00};
    layout.maker = biosimage::MakerBlock{.length = 22, .model = "KV5200FX-128MB", .versionLetter = 'B',
                                         .versionNumber = 3, .variant = 1, .suffix = 'c'};
    layout.texts.push_back({kPcir + 24, "GeForce FX 5200 VGA BIOS"});
    layout.texts.push_back({kVersionText, "Version 4.34.20.21.00"});
    layout.controlBlock = biosimage::ControlBlock{};
    return layout;
}

// Everything up to the first operation: banner, the warning, the chip search.
inline std::string startLines(bool pfbWasOff = false) { return consolelines::nvStartLines(pfbWasOff); }

const std::string kChipLine = consolelines::kNvChipLine;

inline std::string saveLines(const std::string& name, const std::string& eepromLine, uint32_t size) {
    char sizeLine[64];
    std::snprintf(sizeLine, sizeof sizeLine, "ROM size = %u bytes\n", size);
    return consolelines::nvOpenLines(name, eepromLine) + sizeLine + "Successfully created " + name + ".\n";
}

inline std::string checksumLine(uint16_t sum) {
    char line[64];
    std::snprintf(line, sizeof line, "\nROM Check Sum (fill unused with ffh) = %04X\n", sum);
    return line;
}

// The checksum the card shows: bytes up to the declared length, FFh for the
// rest of 64 KB; computed here from the bytes, not by the program's code.
inline uint16_t fillSum(const Bytes& rom) {
    uint32_t declared = uint32_t(rom[2]) * 512;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 65536 || i < declared; ++i)
        sum += i < declared ? (i < rom.size() ? rom[i] : 0xFF) : 0xFF;
    return uint16_t(sum);
}


// The beeps as "ms@start" in milliseconds from the first, e.g. {"10@0", "10@310"}.
inline std::vector<std::string> beeps(const std::string& trace) {
    std::vector<std::string> found;
    long first = -1;
    for (const std::string& line : traceEvents(trace, "beep")) {
        long t = std::atol(line.c_str() + line.find("\"t_us\":") + 7);
        int ms = std::atoi(line.c_str() + line.find("\"ms\":") + 5);
        if (first < 0) first = t;
        found.push_back(std::to_string(ms) + "@" + std::to_string((t - first + 500) / 1000));
    }
    return found;
}
inline const std::vector<std::string> kTwoBeeps = {"10@0", "10@310"};
inline const std::vector<std::string> kThreeBeeps = {"10@0", "10@310", "10@620"};

// Runs with a trace file and returns the trace too.
inline scenario::Result runTraced(const scenario::Directory& directory, std::vector<std::string> arguments,
                                  std::string& trace) {
    arguments.insert(arguments.begin(), {"--trace", "trace.jsonl"});
    scenario::Result result = directory.run(arguments);
    trace = directory.read("trace.jsonl");
    return result;
}

}  // namespace nvread
