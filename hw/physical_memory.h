// Physical memory mapping through DPMI (interrupt 31h) and accesses through
// the mapped views. A mapped view is a linear address; 0 means "not mapped".
#pragma once
#include <cstdint>

#include "hw/platform.h"

using Linear = uint32_t;

// DPMI 0800h: maps `size` bytes at `physical` as given; 0 when the host
// refuses (carry set).
Linear mapPhysicalRange(uint32_t physical, uint32_t size);
// Maps 128 KB at physicalAddress (bits 0..3 dropped); 0 on failure.
Linear mapPhysical(uint32_t physicalAddress);
bool unmapPhysical(Linear mapping);

// A chip's register aperture and a card's ROM window: both mapped views,
// each of its own type, so that one is never passed where the other belongs.
// Each reads as its linear address (0: not mapped).
struct RegisterAperture {
    Linear base = 0;
    constexpr RegisterAperture() = default;
    constexpr explicit RegisterAperture(Linear mapped) : base(mapped) {}
    constexpr operator Linear() const { return base; }
};
struct RomWindow {
    Linear base = 0;
    constexpr RomWindow() = default;
    constexpr explicit RomWindow(Linear mapped) : base(mapped) {}
    constexpr operator Linear() const { return base; }
    // The window from `offset` on.
    constexpr RomWindow at(uint32_t offset) const { return RomWindow{base + offset}; }
};

// The 32-bit register at `offset` of a register aperture (rounded down to a
// multiple of 4), and the bytes of a ROM window.
inline uint32_t readReg(RegisterAperture regs, uint32_t offset) { return platform::readDword(regs + (offset & ~3u)); }
inline void writeReg(RegisterAperture regs, uint32_t offset, uint32_t value) { platform::writeDword(regs + (offset & ~3u), value); }
inline uint8_t readRegByte(RegisterAperture regs, uint32_t offset) { return platform::readByte(regs + offset); }
inline void writeRegByte(RegisterAperture regs, uint32_t offset, uint8_t value) { platform::writeByte(regs + offset, value); }
inline uint8_t readWindow(RomWindow window, uint32_t offset) { return platform::readByte(window + offset); }
inline void writeWindow(RomWindow window, uint32_t offset, uint8_t value) { platform::writeByte(window + offset, value); }
