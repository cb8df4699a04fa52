// The base addresses of every card: those machine.toml gives are checked
// against the ranges the chips decode (no overlap, aligned, a register the
// card has); those it leaves out get free values, as a BIOS would assign them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "sim/chips/card.h"

namespace sim {

struct MachineDescription;

struct CardRanges {
    std::array<BarShape, 6> bars;
    uint32_t romSize = 0;
};

struct CardAddresses {
    std::array<uint32_t, 6> bars{};
    uint32_t romBar = 0;  // 0 = unassigned
};

// Memory ranges are assigned from here up, and never at or above the range
// the ATI access set-up borrows (80000000h and above).
constexpr uint32_t kFirstAssignedMemory = 0x40000000;
constexpr uint32_t kAssignedMemoryEnd = 0x80000000;
constexpr uint32_t kFirstAssignedPort = 0x1000;

// One entry per card of `machine`, in its order. Throws MachineFileError
// (sim/pc/machine_description.h).
std::vector<CardAddresses> layOutBars(const MachineDescription& machine, const std::vector<CardRanges>& ranges);

}  // namespace sim
