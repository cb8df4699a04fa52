// Access to one adapter's flash: its register aperture and ROM window mapped,
// the ROM decoder on, the chip prepared by its init script. At most one
// adapter is set up at a time; mode 0 undoes everything.
#pragma once
#include <cstdint>

#include "ati/config/ati_config.h"
#include "hw/physical_memory.h"

constexpr uint32_t kSetupRelease = 0;
constexpr uint32_t kSetupWrite = 1;  // with the definition's flash presence test
constexpr uint32_t kSetupRead = 2;

struct AccessContextRecord {
    uint32_t activeMode = 0;
    uint8_t bus = 0, devfn = 0;
    uint32_t savedRomBar = 0;
    uint32_t savedBar0 = 0;
    uint32_t apertureBar = 0;
    uint16_t savedCommand = 0;
    RegisterAperture regs;
    RomWindow window;
    AsicDef* asic = nullptr;
};

extern AccessContextRecord AccessContext;

// nullptr on success, else "SetupAccess() fail", "Reg mapping error",
// "Flash not detected" or "Rom mapping error" (callers print "%s.\n").
const char* SetupAccess(uint8_t bus, uint8_t devfn, AsicDef& asic, RegisterAperture& regs, RomWindow& window,
                        uint32_t mode);

int runWriteEnable(RegisterAperture regs, const AsicDef& asic);
int runWriteDisable(RegisterAperture regs, const AsicDef& asic);
// Applies one script step to the register aperture.
void applyRegStep(RegisterAperture regs, const RegStep& step);

// The first adapter whose set-up for writing succeeds, or FFFFh.
uint16_t findFlashAdapter();
