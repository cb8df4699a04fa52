// What the machine's own tests do on its bus as a program would: PCI
// configuration through mechanism #1 and physical mappings through DPMI.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/machine.h"

namespace simtest {

// A part's array of its own pattern, so that wiring and repetition show.
// The pattern is made once, as long as the longest part asked for, and
// copied: many machines' parts get it.
inline void fillWithPattern(std::vector<uint8_t>& contents) {
    static std::vector<uint8_t> pattern;
    if (pattern.size() < contents.size()) {
        pattern.resize(contents.size());
        uint8_t* bytes = pattern.data();
        for (size_t i = 0; i < pattern.size(); ++i) bytes[i] = uint8_t(i * 29 + (i >> 8) * 7);
    }
    if (!contents.empty()) std::memcpy(contents.data(), pattern.data(), contents.size());
}

inline void writeConfig(sim::Machine& machine, uint8_t bus, uint8_t reg, uint32_t value) {
    machine.out(0xCF8, 4, 0x80000000u | uint32_t(bus) << 16 | reg);
    machine.out(0xCFC, 4, value);
}

inline uint32_t readConfig(sim::Machine& machine, uint8_t bus, uint8_t reg) {
    machine.out(0xCF8, 4, 0x80000000u | uint32_t(bus) << 16 | reg);
    return machine.in(0xCFC, 4);
}

// Maps `size` bytes of physical memory with DPMI 0800h; the linear address.
inline uint32_t mapPhysical(sim::Machine& machine, uint32_t physical, uint32_t size) {
    platform::Registers regs;
    regs.eax = 0x0800;
    regs.ebx = physical >> 16;
    regs.ecx = physical & 0xFFFF;
    regs.esi = size >> 16;
    regs.edi = size & 0xFFFF;
    machine.intCall(0x31, regs);
    EXPECT_FALSE(regs.carry);
    return (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF);
}

// The expansion ROM of the card at bus:00.0 switched on (memory decoding
// too) and mapped, `size` bytes of it.
inline uint32_t mapExpansionRom(sim::Machine& machine, uint8_t bus, uint32_t size) {
    writeConfig(machine, bus, 0x04, readConfig(machine, bus, 0x04) | 0x2);
    writeConfig(machine, bus, 0x30, readConfig(machine, bus, 0x30) | 1);
    return mapPhysical(machine, readConfig(machine, bus, 0x30) & ~0x7FFu, size);
}

// BAR `bar` (0..5) of the card at bus:00.0 mapped, `size` bytes of it.
inline uint32_t mapBar(sim::Machine& machine, uint8_t bus, int bar, uint32_t size) {
    writeConfig(machine, bus, 0x04, readConfig(machine, bus, 0x04) | 0x2);
    return mapPhysical(machine, readConfig(machine, bus, uint8_t(0x10 + 4 * bar)) & ~0xFu, size);
}

}  // namespace simtest
