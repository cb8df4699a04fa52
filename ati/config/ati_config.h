// The chip and flash-part tables read from vevederu.cfg. Nothing about chips
// or parts is built into the ATI path: this file is all it knows.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kMaxAsics = 32;
constexpr int kMaxRoms = 256;

struct RegStep {
    uint16_t offset = 0;       // byte offset; the dword at offset & ~3 is used
    uint32_t andMask = 0;      // 0: write orValue unchanged
    uint32_t orValue = 0;
    uint32_t restoreMask = 0;  // init steps: 0 = not undone at release
    uint32_t restoreValue = 0;
    uint32_t savedValue = 0;   // init steps: the register before the step
};

template <int Capacity>
struct RegScript {
    static constexpr int capacity = Capacity;
    uint16_t count = 0;
    RegStep steps[Capacity];
};

struct AsicDef {
    char kind[8] = {};          // "asic" (parallel ROM) or "asic_sf" (serial), as written
    uint16_t deviceId = 0;      // already masked
    uint16_t deviceMask = 0;
    char name[16] = {};
    uint16_t detectReg = 0;     // FFFFh = no presence test
    uint32_t detectMask = 0;
    uint32_t detectValue = 0;
    RegScript<16> initScript;
    RegScript<16> endScript;
    RegScript<8> writeEnableScript;
    RegScript<8> writeDisableScript;
};

struct RomDef {
    uint16_t romId = 0;    // (device << 8) | maker
    char name[16] = {};
    uint32_t size = 0;     // 0 = not a known part
    uint32_t pageSize = 0; // 0 = byte programming, else segment length
};

struct AtiConfig {
    AsicDef* asics = nullptr;  // kMaxAsics entries, reserved by the entry
    uint16_t asicCount = 0;
    RomDef* roms = nullptr;    // kMaxRoms entries
    uint16_t romCount = 0;
    uint16_t programRepeat = 1;
    uint16_t programDelay = 1;
};

extern AtiConfig atiConfig;

// Reads the whole open file into atiConfig (whose tables must be reserved).
// Records it drops, and records that read fields from the lines below them,
// are reported on `reports` (stderr) as "fileName:line: ...".
void parseAtiConfig(FILE* file, const char* fileName = "vevederu.cfg", FILE* reports = stderr);

// True when (deviceId AND deviceMask) = the definition's deviceId.
bool asicMatchesDevice(const AsicDef& asic, uint16_t deviceId);
