// The chip's pass-through of ROM window writes to the flash part.
#include "ati/flash/parallel/parallel_flash.h"
#include "hw/pci_bios.h"

namespace {
constexpr uint16_t kCapabilityReg = 0x58;
constexpr uint8_t kPciExpressCapability = 0x10;
}  // namespace

void setRomWriteAccess(uint8_t bus, uint8_t devfn, RegisterAperture regs, bool on) {
    if (pciReadByte(bus, devfn, kCapabilityReg) == kPciExpressCapability) {
        uint8_t value = readRegByte(regs, 0x4C);
        // Off clears bit 2 only; bit 1, the pass-through, stays as it is
        // (the serial branch clears it at its very end).
        writeRegByte(regs, 0x4C, on ? value | 0x02 : value & ~0x04);
    } else {
        uint8_t value = readRegByte(regs, 0x30);
        writeRegByte(regs, 0x30, on ? value | 0x80 : value & ~0x80);
    }
}
