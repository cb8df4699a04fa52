// Write disable: the command, then a status read, repeated until the part
// shows its write enable off (within 1000 ms in all).
#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"

const char* serialWriteDisableNative(RegisterAperture regs, RomWindow window) {
    uint32_t start = platform::clockMs();
    for (;;) {
        setSerialControl(regs, kControlWriteDisable);
        writeWindow(window, 0, 0);
        if (!waitControllerIdle(regs, kSerialWriteDisableCommandLimitMs))
            return "timeout : not idle after write disable";
        if (!(readNativeStatus(regs, window) & kNativeWriteEnabled)) {
            serialFlashIdle(regs);
            return nullptr;
        }
        if (platform::clockMs() - start > kSerialWriteDisableLimitMs) return "READ_STATUS 2 not responding";
    }
}

const char* serialWriteDisableSpi(RegisterAperture regs, RomWindow window) {
    SavedInstruction instruction(regs);
    uint32_t start = platform::clockMs();
    for (;;) {
        setSerialControl(regs, kControlWriteDisable);
        instruction.useOpcode(kOpWriteDisable);
        writeWindow(window, 0, 0);
        if (!waitControllerIdle(regs, kSerialWriteDisableCommandLimitMs)) {
            instruction.restore();
            return "timeout : not idle after write disable";
        }
        instruction.restore();
        uint8_t status = readSpiStatus(regs, window, instruction);
        instruction.restore();
        if (!(status & kSpiWriteEnableLatch)) {
            serialFlashIdle(regs);
            return nullptr;
        }
        if (platform::clockMs() - start > kSerialWriteDisableLimitMs) return "READ_STATUS 2 not responding";
    }
}
