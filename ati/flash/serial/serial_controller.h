// The graphics chip's serial ROM controller at register level: the control
// word that picks the next transaction, the busy flags, the opcode override,
// and the status reads and waits the serial procedures are built from.
#pragma once
#include <cstdint>

#include "hw/physical_memory.h"

// Registers in the chip's aperture.
constexpr uint32_t kSerialControlReg = 0x1C0;
constexpr uint32_t kSerialBusyFlagsByte = 0x1C1;  // bits 8..15 of the control register
constexpr uint32_t kSerialInstructionReg = 0x1C4;

constexpr uint8_t kSerialBusyMask = 0x11;  // shifting, or the part busy with what was sent

// Control words (the prescaler 09h in bits 24..31).
constexpr uint32_t kControlIdle = 0x09000000;         // window reads return ROM data
constexpr uint32_t kControlWriteEnable = 0x09000001;  // one-byte command at window byte 0
constexpr uint32_t kControlWriteDisable = 0x09000002;
constexpr uint32_t kControlWriteStatus = 0x09000008;  // the byte written is the new status
constexpr uint32_t kControlReadStatus = 0x09000010;   // window byte k = response byte k
constexpr uint32_t kControlBurst256 = 0x09FF0200;     // bits 16..23 = byte count - 1
constexpr uint32_t kControlBurst128 = 0x097F0200;

// SPI opcodes sent through the instruction register.
constexpr uint8_t kOpWriteStatus = 0x01;
constexpr uint8_t kOpWriteDisable = 0x04;
constexpr uint8_t kOpReadStatus = 0x05;
constexpr uint8_t kOpWriteEnable = 0x06;
constexpr uint8_t kOpReadIdAtmel = 0x15;
constexpr uint8_t kOpReadIdSignature = 0xAB;
constexpr uint8_t kOpEnableWriteStatus = 0x50;  // SST: lets the next status write in
constexpr uint8_t kOpChipEraseSst = 0x60;
constexpr uint8_t kOpChipEraseAtmel = 0x62;
constexpr uint8_t kOpBulkErase = 0xC7;

// Status bits in the controller's own layout (no opcode override).
constexpr uint8_t kNativeWriteEnabled = 0x10;
constexpr uint8_t kNativeBusy = 0x80;
// Status bits of the part's own register (read with opcode 05h).
constexpr uint8_t kSpiBusy = 0x01;
constexpr uint8_t kSpiWriteEnableLatch = 0x02;
constexpr uint8_t kSpiBlockProtect = 0x0C;

// The ROM window the set-up maps; no procedure touches bytes beyond it.
constexpr uint32_t kSerialWindowSize = 0x20000;

// The instruction register as found on entry to a procedure. An opcode put in
// place is taken out again by restore(), and at the latest when the record
// goes out of scope, so the register has its entry value on every return.
struct SavedInstruction {
    explicit SavedInstruction(RegisterAperture regs);
    ~SavedInstruction();
    SavedInstruction(const SavedInstruction&) = delete;
    SavedInstruction& operator=(const SavedInstruction&) = delete;

    // (saved AND FFFFh) OR (opcode << 16)
    void useOpcode(uint8_t opcode);
    void restore();

    RegisterAperture regs;
    uint32_t saved;
    bool opcodeInPlace = false;
};

void setSerialControl(RegisterAperture regs, uint32_t value);

// Waits while byte 1C1h AND 11h is non-zero; false after more than limitMs.
bool waitControllerIdle(RegisterAperture regs, uint32_t limitMs);

// Status in the controller's layout: control = read status, window byte 0.
uint8_t readNativeStatus(RegisterAperture regs, RomWindow window);
// The part's status register: control = read status with opcode 05h.
uint8_t readSpiStatus(RegisterAperture regs, RomWindow window, SavedInstruction& instruction);

// The identification's ID commands and the response bytes it looks at (the
// signature's maker at byte 3, its device at byte 4).
constexpr uint8_t kSerialIdOpcodes[] = {kOpReadIdAtmel, kOpReadIdSignature};
constexpr int kSerialIdAnswerBytes = 5;
// Control = read status, instruction = an ID opcode: window byte k is then
// byte k of the part's answer.
void sendSerialIdCommand(RegisterAperture regs, SavedInstruction& instruction, uint8_t opcode);

// Control = one-byte command, instruction = opcode, a write to window byte 0.
void sendOpcode(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint8_t opcode);

// Polls the status until the busy bit clears, with control = read status
// written again before every re-read; false after more than limitMs.
bool waitNativeReady(RegisterAperture regs, RomWindow window, uint32_t limitMs);
bool waitSpiReady(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint32_t limitMs);

// The bytes of the burst at `offset`: the image itself, or, for the burst
// that runs past the end of the image, a copy in `scratch` filled up with
// FFh (what an erased part holds), so nothing past the image is read.
const uint8_t* burstBytes(const uint8_t* image, uint32_t length, uint32_t offset, uint32_t size,
                          uint8_t* scratch);

// Offset (from `offset`) of the first window byte that differs from
// expected[0..count-1], reading no further than that byte; -1 when all match.
int32_t firstWindowDifference(RomWindow window, uint32_t offset, const uint8_t* expected,
                              uint32_t count);
// True when window bytes 0..length-1 are all FFh (read up to the first that is not).
bool windowErased(RomWindow window, uint32_t length);
