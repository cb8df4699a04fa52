/*
 * Each access loads a register block, issues one PCI BIOS call through the shared helper and, for
 * reads, takes the result from ECX. The readers turn a reported failure into all ones of their
 * width, so a caller cannot tell it from a register that really holds that value. The writers
 * return nothing and do not pass on the BIOS status.
 */
#include "hw/pci_bios.h"

#include "hw/platform.h"

namespace {

constexpr uint8_t kPciBiosInterrupt = 0x1A;

// Issues PCI BIOS function `function` for one register; returns true when
// the BIOS reported success (AH = 0 on return).
bool pciBiosCall(uint16_t function, uint8_t bus, uint8_t devfn, uint16_t reg,
                 platform::Registers& regs) {
    // ECX is left alone because the writers load their value there before calling.
    regs.eax = function;
    regs.ebx = (uint32_t(bus) << 8) | devfn;
    regs.edi = reg;
    platform::intCall(kPciBiosInterrupt, regs);
    return ((regs.eax >> 8) & 0xFF) == 0;
}

}  // namespace

uint8_t pciReadByte(uint8_t bus, uint8_t devfn, uint16_t reg) {
    platform::Registers regs;
    if (!pciBiosCall(0xB108, bus, devfn, reg, regs)) return 0xFF;
    return uint8_t(regs.ecx);
}

uint16_t pciReadWord(uint8_t bus, uint8_t devfn, uint16_t reg) {
    platform::Registers regs;
    // Rounds down to an even register: 2Fh reads the word at 2Eh.
    if (!pciBiosCall(0xB109, bus, devfn, reg & ~1u, regs)) return 0xFFFF;
    return uint16_t(regs.ecx);
}

uint32_t pciReadDword(uint8_t bus, uint8_t devfn, uint16_t reg) {
    platform::Registers regs;
    // Rounds down to a multiple of 4: 32h reads the dword at 30h.
    if (!pciBiosCall(0xB10A, bus, devfn, reg & ~3u, regs)) return 0xFFFFFFFFu;
    return regs.ecx;
}

void pciWriteByte(uint8_t bus, uint8_t devfn, uint16_t reg, uint8_t value) {
    platform::Registers regs;
    regs.ecx = value;
    pciBiosCall(0xB10B, bus, devfn, reg, regs);
}

void pciWriteWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t value) {
    platform::Registers regs;
    regs.ecx = value;
    pciBiosCall(0xB10C, bus, devfn, reg, regs);
}

void pciWriteDword(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value) {
    platform::Registers regs;
    regs.ecx = value;
    pciBiosCall(0xB10D, bus, devfn, reg & ~3u, regs);
}
