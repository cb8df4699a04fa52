// What the NVIDIA fuzz targets share: a simulated PC with one NVIDIA card
// whose 128 KB parallel EEPROM holds the given bytes (FFh past them), the
// program's records reset, and the chip found as the program finds it.
#pragma once
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "nv/eeprom/eeprom_identify.h"
#include "nv/adapter/nv_adapter.h"
#include "nv/image/rom_image.h"
#include "sim/chips/nv_chip.h"

namespace fuzz {

constexpr char kNvCard[] =
    "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n"
    "[card.nv]\neeprom = \"SST29EE010\"\n";

inline sim::NvChip& nvChipOf(sim::Machine& machine) { return dynamic_cast<sim::NvChip&>(machine.card(0)); }

inline sim::Machine& bootNvMachine(const uint8_t* rom, size_t size, const std::string& keys = "") {
    resetProgramRecords();
    sim::Machine& machine = poweredUpMachine(kNvCard, keys);
    fillPart(nvChipOf(machine).part()->contents(), rom, size);
    Console::instance().start();
    check(findNvAdapter(), "the NVIDIA chip was not found");
    return machine;
}

// Byte n of what the part holds; the ROM window repeats the part (its size
// a power of two).
inline uint8_t partByte(const std::vector<uint8_t>& contents, size_t n) { return contents[n & (contents.size() - 1)]; }

// The first `length` bytes of the window, in a buffer kept for the process.
inline const uint8_t* windowBytes(const std::vector<uint8_t>& contents, size_t length) {
    static std::vector<uint8_t> window;
    window.resize(length);
    for (size_t at = 0; at < length; at += contents.size())
        std::memcpy(window.data() + at, contents.data(), std::min(contents.size(), length - at));
    return window.data();
}

}  // namespace fuzz
