#include "hw/physical_memory.h"

namespace {
constexpr uint8_t kDpmiInterrupt = 0x31;
constexpr uint32_t kMappingSize = 0x20000;  // every mapping is 128 KB
}  // namespace

Linear mapPhysical(uint32_t physicalAddress) {
    platform::Registers regs;
    regs.eax = 0x0800;
    regs.ebx = physicalAddress >> 16;
    regs.ecx = physicalAddress & 0xFFF0;
    regs.esi = kMappingSize >> 16;
    regs.edi = kMappingSize & 0xFFFF;
    platform::intCall(kDpmiInterrupt, regs);
    if (regs.carry) return 0;
    return ((regs.ebx & 0xFFFF) << 16) | (regs.ecx & 0xFFFF);
}

bool unmapPhysical(Linear mapping) {
    platform::Registers regs;
    regs.eax = 0x0801;
    regs.ebx = mapping >> 16;
    regs.ecx = mapping & 0xFFFF;
    platform::intCall(kDpmiInterrupt, regs);
    return !regs.carry;
}
