// The PC BIOS PCI services (interrupt 1Ah, AH = B1h) over the sysfs config
// files: find device and the configuration reads and writes, with the BIOS's
// return codes in AH and the carry flag.
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

enum Status : uint8_t {
    kSuccessful = 0x00,
    kFunctionNotSupported = 0x81,
    kBadVendorId = 0x83,
    kDeviceNotFound = 0x86,
    kBadRegisterNumber = 0x87,
};

struct ConfigAccess {
    uint8_t function;  // AL
    unsigned width;
    bool write;
};
constexpr ConfigAccess kConfigAccesses[] = {
    {0x08, 1, false}, {0x09, 2, false}, {0x0A, 4, false},
    {0x0B, 1, true},  {0x0C, 2, true},  {0x0D, 4, true},
};

void finish(platform::Registers& regs, Status status) {
    regs.eax = (regs.eax & ~0xFF00u) | uint32_t(status) << 8;
    regs.carry = status != kSuccessful;
}

// The low `width` bytes of ECX (CL, CX or ECX), as the BIOS returns them.
void setResult(platform::Registers& regs, unsigned width, uint32_t value) {
    uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    regs.ecx = (regs.ecx & ~mask) | (value & mask);
}

// B102h: CX device ID, DX vendor ID, SI index among the matches.
void findDevice(platform::Registers& regs) {
    uint16_t device = uint16_t(regs.ecx), vendor = uint16_t(regs.edx);
    unsigned index = uint16_t(regs.esi);
    if (vendor == 0xFFFF) return finish(regs, kBadVendorId);
    for (PciFunction f : pciFunctions()) {
        uint32_t ids;
        if (!pciConfigRead(f.bus, f.devfn, 0, 4, ids)) continue;
        if (ids != (uint32_t(device) << 16 | vendor)) continue;
        if (index-- > 0) continue;
        regs.ebx = (regs.ebx & ~0xFFFFu) | uint32_t(f.bus) << 8 | f.devfn;
        return finish(regs, kSuccessful);
    }
    finish(regs, kDeviceNotFound);
}

// BH bus, BL devfn, DI register; the value in CL, CX or ECX.
void configAccess(platform::Registers& regs, const ConfigAccess& access) {
    uint8_t bus = uint8_t(regs.ebx >> 8), devfn = uint8_t(regs.ebx);
    unsigned reg = uint16_t(regs.edi);
    bool aligned = reg % access.width == 0 && reg + access.width <= 256;
    if (!aligned) {
        if (!access.write) setResult(regs, access.width, 0xFFFFFFFFu);
        return finish(regs, kBadRegisterNumber);
    }
    if (!pciFunctionExists(bus, devfn)) {
        if (!access.write) setResult(regs, access.width, 0xFFFFFFFFu);
        return finish(regs, kDeviceNotFound);
    }
    if (access.write) {
        bool done = pciConfigWrite(bus, devfn, reg, access.width, regs.ecx);
        return finish(regs, done ? kSuccessful : kBadRegisterNumber);
    }
    uint32_t value = 0xFFFFFFFFu;
    bool done = pciConfigRead(bus, devfn, reg, access.width, value);
    setResult(regs, access.width, done ? value : 0xFFFFFFFFu);
    finish(regs, done ? kSuccessful : kBadRegisterNumber);
}

}  // namespace

void pciBiosService(platform::Registers& regs) {
    uint8_t function = uint8_t(regs.eax);
    if (function == 0x02) return findDevice(regs);
    for (const ConfigAccess& access : kConfigAccesses)
        if (access.function == function) return configAccess(regs, access);
    finish(regs, kFunctionNotSupported);
}

}  // namespace linux_platform
