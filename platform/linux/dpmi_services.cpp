// The DPMI host's services (interrupt 31h) the program uses: physical address
// mapping 0800h, its release 0801h, and 0201h, which sets a real-mode
// interrupt vector (kept only so a later interrupt 10h can tell a restart).
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

enum Error : uint16_t {
    kUnsupportedFunction = 0x8001,
    kLinearMemoryUnavailable = 0x8012,
    kInvalidValue = 0x8021,
    kInvalidLinearAddress = 0x8025,
};

// Real-mode vectors as segment:offset, as set through 0201h.
uint32_t vectors[256];

void succeed(platform::Registers& regs) { regs.carry = false; }

void fail(platform::Registers& regs, Error error) {
    regs.eax = (regs.eax & ~0xFFFFu) | error;
    regs.carry = true;
}

uint32_t pair(uint32_t high, uint32_t low) { return (high & 0xFFFF) << 16 | (low & 0xFFFF); }

// 0800h: BX:CX physical address, SI:DI size; BX:CX linear address back.
void mapPhysicalAddress(platform::Registers& regs) {
    uint32_t physical = pair(regs.ebx, regs.ecx), size = pair(regs.esi, regs.edi);
    if (size == 0) return fail(regs, kInvalidValue);
    uint32_t linear;
    if (!mapPhysical(physical, size, linear)) return fail(regs, kLinearMemoryUnavailable);
    regs.ebx = (regs.ebx & ~0xFFFFu) | linear >> 16;
    regs.ecx = (regs.ecx & ~0xFFFFu) | (linear & 0xFFFF);
    succeed(regs);
}

// 0801h: BX:CX the linear address 0800h handed out.
void freePhysicalMapping(platform::Registers& regs) {
    if (!unmapPhysical(pair(regs.ebx, regs.ecx))) return fail(regs, kInvalidLinearAddress);
    succeed(regs);
}

// 0201h: BL interrupt, CX:DX segment:offset.
void setRealModeVector(platform::Registers& regs) {
    vectors[uint8_t(regs.ebx)] = pair(regs.ecx, regs.edx);
    succeed(regs);
}

}  // namespace

void dpmiService(platform::Registers& regs) {
    switch (uint16_t(regs.eax)) {
    case 0x0800: return mapPhysicalAddress(regs);
    case 0x0801: return freePhysicalMapping(regs);
    case 0x0201: return setRealModeVector(regs);
    default: return fail(regs, kUnsupportedFunction);
    }
}

// FFFF:0000 is where the processor starts after a reset.
bool videoVectorIsRestart() { return vectors[0x10] == 0xFFFF0000u; }

void resetVectors() {
    for (uint32_t& vector : vectors) vector = 0;
}

}  // namespace linux_platform
