#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/rom_type.h"
#include "hw/pci_bios.h"
#include "hw/physical_memory.h"
#include "hw/platform.h"

ChipIdRecord ChipId;
bool parallelRom = true;
uint16_t inspectedDeviceId = 0;

unsigned readRomType(uint8_t bus, uint8_t devfn) {
    uint16_t command = pciReadWord(bus, devfn, 0x04);
    bool memoryWasOff = (command & 0x02) == 0;
    if (memoryWasOff) pciWriteWord(bus, devfn, 0x04, command | 0x02);
    unsigned romType = 0;
    RegisterAperture regs{mapPhysical(pciReadDword(bus, devfn, 0x18) & ~0x0Fu)};
    if (regs != 0) {
        romType = readRegByte(regs, 0xE6) >> 4;
        unmapPhysical(regs);
    }
    if (memoryWasOff) pciWriteWord(bus, devfn, 0x04, command);
    return romType;
}

int probeRomKind(uint8_t bus, uint8_t devfn) {
    unsigned romType = readRomType(bus, devfn);
    parallelRom = isParallelRomType(romType);
    tracePrint("RomType: %s par/ser:%d\n", romTypeNames[romType], parallelRom ? 1 : 0);
    return parallelRom ? 1 : 0;
}

void identifyChip(uint8_t bus, uint8_t devfn) {
    uint8_t revision = pciReadByte(bus, devfn, 0x08);
    uint16_t deviceId = pciReadWord(bus, devfn, 0x02);
    uint16_t ioBase = pciReadWord(bus, devfn, 0x14) & 0xFF00;
    uint32_t strapRegister = platform::inDword(uint16_t(ioBase + 0xE0));
    // Revision 0x12 is stored as major 1, minor 2.
    ChipId = ChipIdRecord{deviceId, uint16_t(revision >> 4), uint16_t(revision & 0x0F),
                          uint16_t((strapRegister >> 16) & 0x0F)};
}

bool isActiveDisplay(uint8_t bus, uint8_t devfn) {
    uint16_t vendor = pciReadWord(bus, devfn, 0x00);
    inspectedDeviceId = pciReadWord(bus, devfn, 0x02);
    uint16_t command = pciReadWord(bus, devfn, 0x04);
    uint8_t baseClass = pciReadByte(bus, devfn, 0x0B);
    uint8_t subClass = pciReadByte(bus, devfn, 0x0A);
    tracePrint("VenID:0x%04X DevID:0x%04X Cmd:0x%04X Class:0x%02X Sub-class:0x%02X\n", vendor,
               inspectedDeviceId, command, baseClass, subClass);
    // Both low command bits must be set, meaning I/O and memory decoding are on. inspectedDeviceId
    // has been updated even when this is false.
    return vendor == 0x1002 && baseClass == 0x03 && subClass == 0x00 && (command & 0x03) == 0x03;
}

uint32_t serialRomSize(unsigned romType) {
    // Serial part sizes by ROM type strap; 0 for the parallel and no-ROM types.
    static constexpr uint32_t kSizes[16] = {
        0, 0, 0, 0, 0, 0x20000, 0x10000, 0x10000,
        0, 0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0x20000,
    };
    return romType < 16 ? kSizes[romType] : 0;
}
