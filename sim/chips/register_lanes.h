// Chip registers are 32 bits wide, but the bus may touch 1, 2 or 4 bytes at
// any offset: each access hits the bytes it covers, which may lie in two
// neighbouring registers. These helpers split an access into whole-register
// reads and masked register writes.
#pragma once
#include <cstdint>

namespace sim {

// What a read of `bytes` bytes returns where nothing drives the lines.
inline uint32_t allOnes(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// readRegister(reg) returns the 32-bit register at the 4-aligned offset reg.
template <typename ReadRegister>
uint32_t readRegisterLanes(uint32_t offset, int bytes, ReadRegister&& readRegister) {
    if (bytes == 4 && (offset & 3u) == 0)  // one whole register, the usual access
        return readRegister(offset);
    uint32_t result = 0;
    int done = 0;
    while (done < bytes) {
        const uint32_t reg = (offset + static_cast<uint32_t>(done)) & ~3u;
        const uint32_t value = readRegister(reg);
        for (; done < bytes && ((offset + static_cast<uint32_t>(done)) & ~3u) == reg; ++done) {
            const uint32_t byteInReg = offset + static_cast<uint32_t>(done) - reg;
            result |= ((value >> (8 * byteInReg)) & 0xFFu) << (8 * done);
        }
    }
    return result;
}

// writeRegister(reg, mask, value): the bits of mask take value (both already
// in register position); the other bits of the register are untouched.
template <typename WriteRegister>
void writeRegisterLanes(uint32_t offset, int bytes, uint32_t value, WriteRegister&& writeRegister) {
    if (bytes == 4 && (offset & 3u) == 0) {  // one whole register, the usual access
        writeRegister(offset, 0xFFFFFFFFu, value);
        return;
    }
    int done = 0;
    while (done < bytes) {
        const uint32_t reg = (offset + static_cast<uint32_t>(done)) & ~3u;
        uint32_t mask = 0, bits = 0;
        for (; done < bytes && ((offset + static_cast<uint32_t>(done)) & ~3u) == reg; ++done) {
            const uint32_t byteInReg = offset + static_cast<uint32_t>(done) - reg;
            mask |= 0xFFu << (8 * byteInReg);
            bits |= ((value >> (8 * done)) & 0xFFu) << (8 * byteInReg);
        }
        writeRegister(reg, mask, bits);
    }
}

}  // namespace sim
