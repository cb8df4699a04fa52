/*
 * Decodes a BIOS call from the register image, carries it out on the PCI bus and writes the
 * results back into the same registers. Carry is cleared first, and each failure sets it together
 * with a code in AH. Both searches share one walk over the bus's functions and differ only in the
 * test applied. The returned bool speaks of configuration writes alone, so a successful search or
 * read also returns false.
 */
#include "sim/pc/bios_services.h"

namespace sim {

namespace {
constexpr uint8_t kSuccessful = 0x00, kFunctionNotSupported = 0x81, kBadVendorId = 0x83;
constexpr uint8_t kDeviceNotFound = 0x86, kBadRegisterNumber = 0x87;

void setAh(platform::Registers& regs, uint8_t ah) { regs.eax = (regs.eax & 0xFFFF00FFu) | uint32_t(ah) << 8; }
void setBx(platform::Registers& regs, uint16_t bx) { regs.ebx = (regs.ebx & 0xFFFF0000u) | bx; }

// The n-th function (SI) of the bus in PCI order that `matches`.
template <typename Match>
void findNth(PciBus& bus, platform::Registers& regs, Match matches) {
    // SI counts matches, not slots: with SI = 1 the first match is skipped and the second
    // reported. A caller lists all matches by raising SI until the device is not found.
    unsigned wanted = static_cast<uint16_t>(regs.esi);
    for (const auto& [location, function] : bus.functions()) {
        if (!matches(function.config)) continue;
        if (wanted-- == 0) {
            setBx(regs, location);
            setAh(regs, kSuccessful);
            return;
        }
    }
    // BX keeps the caller's value when nothing matched.
    setAh(regs, kDeviceNotFound);
    regs.carry = true;
}
}  // namespace

bool PciBiosServices::call(platform::Registers& regs) {
    regs.carry = false;
    uint8_t function = static_cast<uint8_t>(regs.eax);
    uint8_t busNumber = static_cast<uint8_t>(regs.ebx >> 8);
    uint8_t devfn = static_cast<uint8_t>(regs.ebx);
    uint16_t reg = static_cast<uint16_t>(regs.edi);
    auto fail = [&](uint8_t code) {
        setAh(regs, code);
        regs.carry = true;
        return false;
    };
    // Configuration access: width from the function number, register checked.
    auto width = [](uint8_t f) { return f == 0x08 || f == 0x0B ? 1 : f == 0x09 || f == 0x0C ? 2 : 4; };

    if (static_cast<uint8_t>(regs.eax >> 8) != 0xB1) return fail(kFunctionNotSupported);
    switch (function) {
    case 0x01: {  // installation check
        uint8_t lastBus = 0;
        // The last entry visited decides, so this is the highest bus number only while functions()
        // runs in ascending order; an empty bus gives 0.
        for (const auto& entry : bus_.functions()) lastBus = static_cast<uint8_t>(entry.first >> 8);
        regs.eax = (regs.eax & 0xFFFF0000u) | 0x0001;  // AH = 0, AL = mechanism #1
        // The version in BCD: BH = 02h, BL = 10h.
        setBx(regs, 0x0210);
        regs.ecx = (regs.ecx & 0xFFFFFF00u) | lastBus;
        regs.edx = 0x20494350;  // "PCI "
        return false;
    }
    case 0x02: {  // find device: CX device, DX vendor, SI index
        uint16_t device = static_cast<uint16_t>(regs.ecx), vendor = static_cast<uint16_t>(regs.edx);
        // FFFFh is what an empty slot reads as, so it cannot name a vendor.
        if (vendor == 0xFFFF) return fail(kBadVendorId);
        findNth(bus_, regs, [&](const ConfigSpace& config) {
            return config.read(cfg::kVendor, 2) == vendor && config.read(cfg::kDevice, 2) == device;
        });
        return false;
    }
    case 0x03: {  // find class code: ECX bits 0..23
        uint32_t classCode = regs.ecx & 0xFFFFFF;
        // Three bytes from 09h: programming interface, subclass and base class, lowest first,
        // which is the layout ECX uses.
        findNth(bus_, regs, [&](const ConfigSpace& config) { return config.read(cfg::kClass, 3) == classCode; });
        return false;
    }
    case 0x08: case 0x09: case 0x0A: {
        int bytes = width(function);
        // Tested on all 16 bits of DI before the cast to 8; otherwise 0104h would reach register
        // 04h. A word access at 3Dh fails too, as 3Dh is odd.
        if (reg > 0xFF || reg % bytes != 0) return fail(kBadRegisterNumber);
        uint32_t value = bus_.read(busNumber, devfn, static_cast<uint8_t>(reg), bytes);
        // Narrow reads replace only CL or CX and keep the rest of ECX.
        if (bytes == 1) regs.ecx = (regs.ecx & 0xFFFFFF00u) | value;
        else if (bytes == 2) regs.ecx = (regs.ecx & 0xFFFF0000u) | value;
        else regs.ecx = value;
        setAh(regs, kSuccessful);
        return false;
    }
    case 0x0B: case 0x0C: case 0x0D: {
        int bytes = width(function);
        if (reg > 0xFF || reg % bytes != 0) return fail(kBadRegisterNumber);
        setAh(regs, kSuccessful);
        return bus_.write(busNumber, devfn, static_cast<uint8_t>(reg), bytes, regs.ecx);
    }
    default:
        return fail(kFunctionNotSupported);
    }
}

}  // namespace sim
