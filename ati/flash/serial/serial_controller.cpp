#include "ati/flash/serial/serial_controller.h"

#include <cstring>

#include "ati/flash/serial/serial_flash.h"
#include "hw/platform.h"

SavedInstruction::SavedInstruction(RegisterAperture regs)
    : regs(regs), saved(readReg(regs, kSerialInstructionReg)) {}

SavedInstruction::~SavedInstruction() {
    if (opcodeInPlace) restore();
}

void SavedInstruction::useOpcode(uint8_t opcode) {
    writeReg(regs, kSerialInstructionReg, (saved & 0xFFFFu) | (uint32_t(opcode) << 16));
    opcodeInPlace = true;
}

void SavedInstruction::restore() {
    writeReg(regs, kSerialInstructionReg, saved);
    opcodeInPlace = false;
}

void setSerialControl(RegisterAperture regs, uint32_t value) { writeReg(regs, kSerialControlReg, value); }

void serialFlashIdle(RegisterAperture regs) { setSerialControl(regs, kControlIdle); }

bool waitControllerIdle(RegisterAperture regs, uint32_t limitMs) {
    uint32_t start = platform::clockMs();
    while (readRegByte(regs, kSerialBusyFlagsByte) & kSerialBusyMask) {
        if (platform::clockMs() - start > limitMs) return false;
    }
    return true;
}

uint8_t readNativeStatus(RegisterAperture regs, RomWindow window) {
    setSerialControl(regs, kControlReadStatus);
    return readWindow(window, 0);
}

uint8_t readSpiStatus(RegisterAperture regs, RomWindow window, SavedInstruction& instruction) {
    setSerialControl(regs, kControlReadStatus);
    instruction.useOpcode(kOpReadStatus);
    return readWindow(window, 0);
}

void sendSerialIdCommand(RegisterAperture regs, SavedInstruction& instruction, uint8_t opcode) {
    setSerialControl(regs, kControlReadStatus);
    instruction.useOpcode(opcode);
}

void sendOpcode(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint8_t opcode) {
    setSerialControl(regs, kControlWriteEnable);
    instruction.useOpcode(opcode);
    writeWindow(window, 0, 0);
}

bool waitNativeReady(RegisterAperture regs, RomWindow window, uint32_t limitMs) {
    uint32_t start = platform::clockMs();
    setSerialControl(regs, kControlReadStatus);
    while (readWindow(window, 0) & kNativeBusy) {
        if (platform::clockMs() - start > limitMs) return false;
        setSerialControl(regs, kControlReadStatus);
    }
    return true;
}

bool waitSpiReady(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint32_t limitMs) {
    uint32_t start = platform::clockMs();
    setSerialControl(regs, kControlReadStatus);
    instruction.useOpcode(kOpReadStatus);
    while (readWindow(window, 0) & kSpiBusy) {
        if (platform::clockMs() - start > limitMs) return false;
        setSerialControl(regs, kControlReadStatus);
    }
    return true;
}

const uint8_t* burstBytes(const uint8_t* image, uint32_t length, uint32_t offset, uint32_t size,
                          uint8_t* scratch) {
    if (offset + size <= length) return image + offset;
    uint32_t inImage = offset < length ? length - offset : 0;
    std::memset(scratch, 0xFF, size);
    if (inImage != 0) std::memcpy(scratch, image + offset, inImage);
    return scratch;
}

int32_t firstWindowDifference(RomWindow window, uint32_t offset, const uint8_t* expected,
                              uint32_t count) {
    for (uint32_t k = 0; k < count; ++k)
        if (readWindow(window, offset + k) != expected[k]) return int32_t(k);
    return -1;
}

bool windowErased(RomWindow window, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (readWindow(window, i) != 0xFF) return false;
    return true;
}
