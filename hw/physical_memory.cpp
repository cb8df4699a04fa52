/*
 * Passes 32-bit addresses and sizes to the DPMI host as pairs of 16-bit halves and joins the
 * halves of its answer.
 */
#include "hw/physical_memory.h"

namespace {
constexpr uint8_t kDpmiInterrupt = 0x31;
constexpr uint32_t kMappingSize = 0x20000;  // every mapping is 128 KB
}  // namespace

Linear mapPhysicalRange(uint32_t physical, uint32_t size) {
    platform::Registers regs;
    // For 128 KB at F0000000h, BX:CX is F000h:0000h and SI:DI is 0002h:0000h.
    regs.eax = 0x0800;
    regs.ebx = physical >> 16;
    regs.ecx = physical & 0xFFFF;
    regs.esi = size >> 16;
    regs.edi = size & 0xFFFF;
    platform::intCall(kDpmiInterrupt, regs);
    if (regs.carry) return 0;
    return ((regs.ebx & 0xFFFF) << 16) | (regs.ecx & 0xFFFF);
}

Linear mapPhysical(uint32_t physicalAddress) { return mapPhysicalRange(physicalAddress & ~0xFu, kMappingSize); }

// Expects the linear address exactly as the mapping call returned it.
bool unmapPhysical(Linear mapping) {
    platform::Registers regs;
    regs.eax = 0x0801;
    regs.ebx = mapping >> 16;
    regs.ecx = mapping & 0xFFFF;
    platform::intCall(kDpmiInterrupt, regs);
    return !regs.carry;
}
