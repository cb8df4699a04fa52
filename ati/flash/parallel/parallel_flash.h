// The parallel (JEDEC) flash behind the ROM window: the line map of boards
// with remapped ROM lines, identification, the ROM part table lookups and
// the chip's pass-through of window writes to the ROM.
#pragma once
#include <cstdint>

#include "ati/adapter/adapter_table.h"
#include "ati/config/ati_config.h"
#include "hw/physical_memory.h"

extern uint16_t addrLowMap[256];
extern uint16_t addrHighMap[256];
extern uint8_t dataWriteMap[256];
extern uint8_t dataReadMap[256];
extern int romLineRemap;

void setRomLineMap(int remap);
// Window offset of a chip address through the line map (bits 16 and up pass).
uint32_t mappedOffset(uint32_t chipAddress);
// Writes value at chip address through the line map.
void commandCycle(RomWindow window, uint32_t chipAddress, uint8_t value);
// One byte of the chip's address space read through the line map.
uint8_t readChipByte(RomWindow window, uint32_t chipAddress);

uint16_t readFlashId(RomWindow window);
uint16_t readFlashIdInverted(RomWindow window);

// The part an identification found in the window: its code, and whether it
// was read through the inverted wiring. The lock test takes it to put back,
// with the part's own algorithm, what an unprotected part took.
struct ParallelFlashId {
    uint16_t romId = 0;
    bool inverted = false;
};
ParallelFlashId identifyParallelFlash(RomWindow window, const ChipIdRecord& chip, unsigned romType);
bool isInvertedParallelRom(const ChipIdRecord& chip, unsigned romType);

const RomDef* findRomDef(uint16_t romId);  // first entry with this ID, or nullptr
const char* findRomName(uint16_t romId);  // nullptr when not in the table
uint32_t findRomSize(uint16_t romId);     // 0 when not in the table

void setRomWriteAccess(uint8_t bus, uint8_t devfn, RegisterAperture regs, bool on);
