// The ATI adapters on the PCI bus, matched to the chip definitions of
// vevederu.cfg, and the small per-adapter probes the commands use.
#pragma once
#include <cstdint>

constexpr int kMaxAdapters = 32;

struct Adapter {
    uint8_t bus = 0;
    uint8_t devfn = 0;       // device << 3, function 0
    uint16_t asicIndex = 0;  // = asicCount when no definition of the fitting kind matched
};

struct AdapterTableRecord {
    uint16_t count = 0;
    Adapter entries[kMaxAdapters];
};

struct ChipIdRecord {
    uint16_t deviceId = 0;
    uint16_t revMajor = 0;
    uint16_t revMinor = 0;
    uint16_t strap = 0;  // register E0h bits 16..19 ("prvid")
};

extern AdapterTableRecord AdapterTable;
extern ChipIdRecord ChipId;
extern bool parallelRom;             // kind found by the last probeRomKind
extern uint16_t inspectedDeviceId;   // device ID of the last isActiveDisplay

uint16_t scanAdapters();
// Reads the ROM type strap (high nibble of register byte E6h); 0 when the
// register aperture cannot be mapped, which reads as "No ROM".
unsigned readRomType(uint8_t bus, uint8_t devfn);
int probeRomKind(uint8_t bus, uint8_t devfn);
void identifyChip(uint8_t bus, uint8_t devfn);
bool isActiveDisplay(uint8_t bus, uint8_t devfn);
uint32_t serialRomSize(unsigned romType);
