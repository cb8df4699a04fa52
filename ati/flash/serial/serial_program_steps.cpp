#include "ati/flash/serial/serial_program_steps.h"
#include "ati/flash/serial/serial_time_limits.h"

#include <cstdio>

#include "ati/flash/serial/serial_flash.h"

namespace {
constexpr int kMaxErrors = 10;
}  // namespace

const char* waitWriteEnableSent(RegisterAperture regs, RomWindow window, SavedInstruction& instruction) {
    if (!waitControllerIdle(regs, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout 1: poll idle after write enable";
    }
    if (!waitSpiReady(regs, window, instruction, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout 1: poll rom idle after write enable";
    }
    return nullptr;
}

const char* waitChipEraseDone(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint32_t limitMs,
                              const char* timeout) {
    if (!waitControllerIdle(regs, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout: poll idle after bulk erase";
    }
    if (!waitSpiReady(regs, window, instruction, limitMs)) {
        instruction.restore();
        return timeout;
    }
    instruction.restore();
    serialFlashIdle(regs);
    return nullptr;
}

const char* countWriteError(int& errors, uint32_t offset, char (&text)[32]) {
    if (++errors <= kMaxErrors) return nullptr;
    std::snprintf(text, sizeof text, "write error at %d", int(offset));
    return text;
}
