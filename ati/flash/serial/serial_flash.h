// The serial (SPI) flash, driven through the graphics chip's serial ROM
// controller: registers 1C0h (control), 1C1h (busy flags), 1C4h (opcode).
// Procedures return nullptr on success or a message text.
#pragma once
#include <cstdint>

#include "hw/physical_memory.h"

struct SerialIdentity {
    unsigned romType;
    bool ok;  // false: the part did not become ready within 5000 ms
};

void serialFlashIdle(RegisterAperture regs);
SerialIdentity identifySerialFlash(RegisterAperture regs, RomWindow window, unsigned romType);
const char* serialWriteDisableNative(RegisterAperture regs, RomWindow window);
const char* serialWriteDisableSpi(RegisterAperture regs, RomWindow window);
const char* programSerialNative(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);
const char* programSerialSst(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);
const char* programSerialAtmel(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);
const char* programSerialSt(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);
const char* programSerialPm(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);

// The program and write-disable procedures for a ROM type (after identification).
struct SerialProcedures {
    const char* (*program)(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length);
    const char* (*writeDisable)(RegisterAperture regs, RomWindow window);
};
SerialProcedures serialProceduresFor(unsigned romType);

const char* serialLockTestNative(RegisterAperture regs, RomWindow window, const uint8_t* data, uint32_t length);
const char* serialLockTestSpi(RegisterAperture regs, RomWindow window, const uint8_t* data, uint32_t length);

// After a lock test: when the window no longer shows `original` (its first
// `length` bytes, the whole window as read before the test), identifies the
// part, programs the whole part with the procedure of its identified type and
// verifies it, printing the failure if that does not bring the content back.
// True when the ROM holds the original content afterwards.
bool restoreSerialRom(RegisterAperture regs, RomWindow window, const uint8_t* original, uint32_t length,
                      unsigned romType);
