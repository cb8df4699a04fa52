// Programming the SST 25VF parts: they power up with every block protected
// and take one byte per program command, each needing its own write enable.
// Block protection off (EWSR, then WRSR 0), chip erase, blank check, then
// byte by byte with a verify after each.
#include <algorithm>

#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_program_steps.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"
#include "hw/progress_line.h"

namespace {

// Every command of this procedure follows a write of 0 to window byte 0; in
// read-status mode the controller ignores it, and in idle mode it is a byte
// program the part drops, having no write enable at that point.
void sendOpcodeAfterDummyWrite(RegisterAperture regs, RomWindow window, SavedInstruction& instruction,
                               uint8_t opcode) {
    writeWindow(window, 0, 0);
    sendOpcode(regs, window, instruction, opcode);
}

const char* clearBlockProtection(RegisterAperture regs, RomWindow window, SavedInstruction& instruction) {
    sendOpcodeAfterDummyWrite(regs, window, instruction, kOpEnableWriteStatus);
    if (!waitControllerIdle(regs, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout: poll idle after EWSR";
    }
    setSerialControl(regs, kControlWriteStatus);
    instruction.useOpcode(kOpWriteStatus);
    writeWindow(window, 0, 0);  // the new status: no block protected
    if (!waitControllerIdle(regs, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout: poll idle after WRSR";
    }
    if (readSpiStatus(regs, window, instruction) & kSpiBlockProtect) {
        instruction.restore();
        return "error: cannot disable block protection";
    }
    return nullptr;
}

const char* eraseChip(RegisterAperture regs, RomWindow window, SavedInstruction& instruction) {
    sendOpcodeAfterDummyWrite(regs, window, instruction, kOpWriteEnable);
    if (const char* message = waitWriteEnableSent(regs, window, instruction)) return message;
    sendOpcodeAfterDummyWrite(regs, window, instruction, kOpChipEraseSst);
    return waitChipEraseDone(regs, window, instruction, kSerialSstEraseLimitMs, "timeout: poll rom idle after bulk erase");
}

}  // namespace

const char* programSerialSst(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length) {
    static char writeError[32];
    length = std::min(length, kSerialWindowSize);
    SavedInstruction instruction(regs);

    if (readSpiStatus(regs, window, instruction) & kSpiBlockProtect) {
        if (const char* message = clearBlockProtection(regs, window, instruction)) return message;
    }
    showProgressLine("Erasing", 0, 0);
    if (const char* message = eraseChip(regs, window, instruction)) return message;
    if (!windowErased(window, length)) return "data not erased";

    // Counts failed bytes over the whole run.
    int errors = 0;
    for (uint32_t i = 0; i < length;) {
        showProgressLine("Programming", i, length);
        sendOpcodeAfterDummyWrite(regs, window, instruction, kOpWriteEnable);
        if (!waitControllerIdle(regs, kSerialProgramLimitMs)) {
            instruction.restore();
            return "timeout 2: poll idle after write enable";
        }
        if (!(readSpiStatus(regs, window, instruction) & kSpiWriteEnableLatch)) {
            instruction.restore();
            return "cannot set write enable";
        }
        // In idle mode a window write is a one-byte program; the opcode
        // override (still 05h) does not apply to it.
        serialFlashIdle(regs);
        writeWindow(window, i, image[i]);
        if (!waitControllerIdle(regs, kSerialProgramLimitMs)) {
            instruction.restore();
            return "timeout : poll asic idle after rom write";
        }
        if (!waitSpiReady(regs, window, instruction, kSerialProgramLimitMs)) {
            instruction.restore();
            return "timeout : poll rom idle after rom write";
        }
        instruction.restore();
        serialFlashIdle(regs);
        if (readWindow(window, i) == image[i]) {
            ++i;
            continue;
        }
        if (const char* message = countWriteError(errors, i, writeError)) return message;
    }
    platform::delayMs(10);
    return nullptr;
}
