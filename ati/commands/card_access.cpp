#include "ati/commands/card_access.h"

#include "ati/adapter/setup_access.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "hw/pci_bios.h"

namespace {

constexpr uint16_t kCapabilityReg = 0x58;
constexpr uint8_t kPciExpressCapability = 0x10;

bool isPciExpress(uint8_t bus, uint8_t devfn) {
    return pciReadByte(bus, devfn, kCapabilityReg) == kPciExpressCapability;
}

}  // namespace

CardAccess::CardAccess(uint8_t bus, uint8_t devfn, AsicDef& asic) : bus(bus), devfn(devfn), asic(asic) {
    failure_ = SetupAccess(bus, devfn, asic, regs, window, kSetupWrite);
    released_ = failure_ != nullptr;
}

CardAccess::~CardAccess() noexcept(false) { release(); }

void CardAccess::adoptViews(RegisterAperture newRegs, RomWindow newWindow) {
    regs = newRegs;
    window = newWindow;
}

void CardAccess::allowRomWrites(bool on) { setRomWriteAccess(bus, devfn, regs, on); }

void CardAccess::runWriteEnable() { ::runWriteEnable(regs, asic); }

void CardAccess::runWriteDisable() { ::runWriteDisable(regs, asic); }

void CardAccess::release() {
    if (released_) return;
    released_ = true;
    if (regs != 0) setRomWriteAccess(bus, devfn, regs, false);
    SetupAccess(bus, devfn, asic, regs, window, kSetupRelease);
}

void CardAccess::releaseClearingPassThrough() {
    if (released_) return;
    released_ = true;
    if (isPciExpress(bus, devfn))
        writeRegByte(regs, 0x4C, uint8_t(readRegByte(regs, 0x4C) & 0xFD));
    else
        writeRegByte(regs, 0x30, uint8_t(readRegByte(regs, 0x30) & 0x7F));
    SetupAccess(bus, devfn, asic, regs, window, kSetupRelease);
}
