// Setting up and releasing access to one adapter's flash: memory decoding,
// the register aperture, the ROM window (at the card's own ROM address or at
// the borrowed frame-buffer address), the serial-ROM and pad registers and
// the chip definition's init script. Mode 0 undoes it all.
#include "ati/adapter/setup_access.h"

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "hw/pci_bios.h"
#include "hw/platform.h"

AccessContextRecord AccessContext;

namespace {

constexpr uint16_t kCommandReg = 0x04;
constexpr uint16_t kBar0Reg = 0x10;
constexpr uint16_t kApertureBarReg = 0x18;
constexpr uint16_t kRomBarReg = 0x30;
constexpr uint16_t kCapabilityReg = 0x58;
constexpr uint8_t kPciExpressCapability = 0x10;
constexpr uint16_t kMemorySpaceOn = 0x02;
constexpr uint8_t kRomDecodeOn = 0x01;
// Where the frame buffer goes while its address shows the ROM; nothing else
// is ever placed there.
constexpr uint32_t kBorrowedFrameBuffer = 0x80000000;
constexpr uint16_t kNoPresenceTest = 0xFFFF;
constexpr uint32_t kSettleMs = 30;
constexpr int kTracedRomBytes = 21;

void traceAddresses() {
    tracePrint("maddr:%#10x raddr:%#10x\n", AccessContext.savedBar0, AccessContext.savedRomBar);
}

void traceWindow(uint8_t bus, uint8_t devfn, RomWindow window) {
    if (!runOptions.debugTrace) return;
    tracePrint("maddr:%#10x raddr:%#10x crom: %#10x *crom:%x\n", pciReadDword(bus, devfn, kBar0Reg),
               pciReadDword(bus, devfn, kRomBarReg), window.base,
               window != 0 ? readWindow(window, 0) : 0u);
}

bool showsRomImage(RomWindow window) {
    return window != 0 && (readWindow(window, 0) == 0x55 || readWindow(window, 1) == 0xAA);
}

// The card's own ROM address shows no ROM image (often unassigned): let the
// ROM decoder answer at the frame buffer's address and move the frame buffer
// out of the way until the release.
RomWindow mapAtBorrowedAddress(uint8_t bus, uint8_t devfn) {
    uint32_t romAddress = AccessContext.savedBar0 & ~0xFFu;
    pciWriteDword(bus, devfn, kBar0Reg, kBorrowedFrameBuffer);
    pciWriteDword(bus, devfn, kRomBarReg, romAddress);
    pciWriteByte(bus, devfn, kRomBarReg, kRomDecodeOn);
    RomWindow window{mapPhysical(romAddress)};
    traceWindow(bus, devfn, window);
    return window;
}

// The serial ROM controller answers the window only with the ROM bit of
// the chip cleared (register 4Ch on PCI Express cards, 30h otherwise).
void clearSerialRomBit(uint8_t bus, uint8_t devfn, RegisterAperture regs) {
    if (pciReadByte(bus, devfn, kCapabilityReg) == kPciExpressCapability) {
        writeRegByte(regs, 0x4C, readRegByte(regs, 0x4C) & ~0x04);
    } else {
        writeRegByte(regs, 0x31, readRegByte(regs, 0x31) & ~0x10);  // bit 12 of 30h
    }
}

// Serial ROM clock prescaler 08h in the controller register, and the pad
// registers reduced to their bits 19..21.
void adjustPadRegisters(RegisterAperture regs) {
    uint32_t control = readReg(regs, 0x1C0);
    uint32_t pad19C = readReg(regs, 0x19C);
    uint32_t pad1A0 = readReg(regs, 0x1A0);
    uint32_t pad198 = readReg(regs, 0x198);
    writeReg(regs, 0x1C0, (control & 0x00FFFFFF) | 0x08000000);
    writeReg(regs, 0x19C, pad19C & 0x00380000);
    writeReg(regs, 0x1A0, pad1A0 & 0x00380000);
    writeReg(regs, 0x198, pad198 & 0x00380000);
}

void runInitScript(RegisterAperture regs, AsicDef& asic) {
    for (int i = 0; i < asic.initScript.count; ++i) {
        RegStep& step = asic.initScript.steps[i];
        step.savedValue = readReg(regs, step.offset);
        uint32_t value = step.andMask == 0 ? step.orValue : (step.savedValue & step.andMask) | step.orValue;
        writeReg(regs, step.offset, value);
    }
}

void restoreInitScript(RegisterAperture regs, const AsicDef& asic) {
    for (int i = 0; i < asic.initScript.count; ++i) {
        const RegStep& step = asic.initScript.steps[i];
        if (step.restoreMask == 0) continue;
        writeReg(regs, step.offset, (step.savedValue & step.restoreMask) | step.restoreValue);
    }
}

void restoreConfiguration() {
    AccessContextRecord& c = AccessContext;
    pciWriteDword(c.bus, c.devfn, kRomBarReg, c.savedRomBar);
    pciWriteDword(c.bus, c.devfn, kBar0Reg, c.savedBar0);
    pciWriteWord(c.bus, c.devfn, kCommandReg, c.savedCommand);
}

const char* setUp(uint8_t bus, uint8_t devfn, AsicDef& asic, RegisterAperture& regsOut, RomWindow& windowOut,
                  uint32_t mode) {
    AccessContextRecord& c = AccessContext;
    if (c.activeMode != 0) return "SetupAccess() fail";

    c.bus = bus;
    c.devfn = devfn;
    c.savedRomBar = pciReadDword(bus, devfn, kRomBarReg);
    c.savedBar0 = pciReadDword(bus, devfn, kBar0Reg);
    c.apertureBar = pciReadDword(bus, devfn, kApertureBarReg);
    c.savedCommand = pciReadWord(bus, devfn, kCommandReg);
    pciWriteWord(bus, devfn, kCommandReg, c.savedCommand | kMemorySpaceOn);

    RegisterAperture regs{mapPhysical(c.apertureBar & ~0x0Fu)};
    if (regs == 0) {
        pciWriteWord(bus, devfn, kCommandReg, c.savedCommand);
        return "Reg mapping error";
    }
    if ((mode & 1) != 0 && asic.detectReg != kNoPresenceTest &&
        (readReg(regs, asic.detectReg) & asic.detectMask) != asic.detectValue) {
        unmapPhysical(regs);
        pciWriteWord(bus, devfn, kCommandReg, c.savedCommand);
        return "Flash not detected";
    }
    traceAddresses();

    pciWriteByte(bus, devfn, kRomBarReg, kRomDecodeOn);
    RomWindow window{mapPhysical(c.savedRomBar & ~0xFFu)};
    traceWindow(bus, devfn, window);
    if (!showsRomImage(window)) {
        if (window != 0) unmapPhysical(window);
        window = mapAtBorrowedAddress(bus, devfn);
    }
    if (window != 0 && runOptions.debugTrace) {
        for (int i = 0; i < kTracedRomBytes; ++i) tracePrint("%02x ", readWindow(window, i));
        tracePrint("\n");
    }
    if (window == 0) {
        restoreConfiguration();
        unmapPhysical(regs);
        return "Rom mapping error";
    }

    if (!parallelRom) clearSerialRomBit(bus, devfn, regs);
    adjustPadRegisters(regs);
    runInitScript(regs, asic);
    platform::delayMs(kSettleMs);

    c.activeMode = mode;
    c.asic = &asic;
    c.regs = regs;
    c.window = window;
    regsOut = regs;
    windowOut = window;
    return nullptr;
}

void release() {
    AccessContextRecord& c = AccessContext;
    if (c.activeMode == 0) return;
    if (c.asic != nullptr) {
        restoreInitScript(c.regs, *c.asic);
        for (int i = 0; i < c.asic->endScript.count; ++i) applyRegStep(c.regs, c.asic->endScript.steps[i]);
    }
    platform::delayMs(kSettleMs);
    unmapPhysical(c.window);
    unmapPhysical(c.regs);
    c.window = RomWindow{};
    c.regs = RegisterAperture{};
    restoreConfiguration();
    c.activeMode = 0;
}

}  // namespace

const char* SetupAccess(uint8_t bus, uint8_t devfn, AsicDef& asic, RegisterAperture& regs, RomWindow& window,
                        uint32_t mode) {
    if (mode == kSetupRelease) {
        release();
        return nullptr;
    }
    return setUp(bus, devfn, asic, regs, window, mode);
}
