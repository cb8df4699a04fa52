// The NVIDIA chip the path works on: the built-in table of chips searched
// through the PC BIOS, and the chip found, with its mapped register window.
#pragma once
#include <cstdint>

#include "hw/physical_memory.h"

struct NvDeviceRow {
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t supported;   // 1: searched and listed
    char name[32];        // one name fills all 32 characters, without a NUL
};

constexpr int kNvDeviceRows = 199;

// NV_PMC_ENABLE: the chip's engine enables; the frame buffer's among them.
constexpr uint32_t kPmcEnable = 0x200;
constexpr uint32_t kPmcEnablePfb = 0x100000;
extern const NvDeviceRow NvDeviceTable[kNvDeviceRows];

struct NvAdapter {
    uint16_t busDevFn = 0;   // bus in the high byte, device/function in the low byte
    uint16_t deviceId = 0;
    uint16_t row = 0;        // of NvDeviceTable
    RegisterAperture regs;         // the 32 MB register window
    bool serialRom = false;  // the board's ROM is a serial (SPI) part
};

extern NvAdapter nvAdapter;

// Finds the first supported chip in table order, enables its memory decoding,
// maps its register window and its memory interface; prints why on failure.
// Also reads serialRom.
bool findNvAdapter();
void printChipLine(int row);

// Register `offset` of the mapped window (32-bit accesses).
uint32_t nvReadRegister(uint32_t offset);
void nvWriteRegister(uint32_t offset, uint32_t value);
