// The lock tests: with the part's write enable off, write the complement of
// its content over all of it and check that nothing changed. A part that is
// not write-enabled must drop every program operation.
#include <algorithm>

#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"

namespace {


// The complement of data[offset .. offset+size-1], FFh-filled past length.
void complementBurst(const uint8_t* data, uint32_t length, uint32_t offset, uint32_t size,
                     uint8_t* burst) {
    uint8_t padded[256];
    const uint8_t* source = burstBytes(data, length, offset, size, padded);
    for (uint32_t k = 0; k < size; ++k) burst[k] = uint8_t(~source[k]);
}

const char* compareWithCopy(RomWindow window, const uint8_t* data, uint32_t length) {
    platform::delayMs(10);
    if (firstWindowDifference(window, 0, data, length) >= 0) return "Serial Flash ROM is not locked.";
    return nullptr;
}

}  // namespace

const char* serialLockTestNative(RegisterAperture regs, RomWindow window, const uint8_t* data, uint32_t length) {
    constexpr uint32_t kBurst = 256;
    length = std::min(length, kSerialWindowSize);
    if (readNativeStatus(regs, window) & kNativeWriteEnabled) return "write is not disabled.";
    uint8_t burst[kBurst];
    for (uint32_t i = 0; i < length; i += kBurst) {
        complementBurst(data, length, i, kBurst, burst);
        setSerialControl(regs, kControlBurst256);
        platform::writeBlock(window + i, burst, kBurst);
        if (!waitControllerIdle(regs, kSerialCommandLimitMs))
            return "timeout : asic not idle after rom write";
        if (!waitNativeReady(regs, window, kSerialCommandLimitMs)) return "timeout : rom not idle after rom write";
        serialFlashIdle(regs);
    }
    return compareWithCopy(window, data, length);
}

const char* serialLockTestSpi(RegisterAperture regs, RomWindow window, const uint8_t* data, uint32_t length) {
    constexpr uint32_t kBurst = 128;
    length = std::min(length, kSerialWindowSize);
    SavedInstruction instruction(regs);
    uint8_t status = readSpiStatus(regs, window, instruction);
    instruction.restore();
    if (status & kSpiWriteEnableLatch) return "write is not disabled.";
    uint8_t burst[kBurst];
    for (uint32_t i = 0; i < length; i += kBurst) {
        complementBurst(data, length, i, kBurst, burst);
        setSerialControl(regs, kControlBurst128);
        platform::writeBlock(window + i, burst, kBurst);
        if (!waitControllerIdle(regs, kSerialCommandLimitMs))
            return "timeout : poll asic idle after rom write";
        if (!waitSpiReady(regs, window, instruction, kSerialProgramLimitMs)) {
            instruction.restore();
            return "timeout : poll rom idle after rom write";
        }
        instruction.restore();
        serialFlashIdle(regs);
    }
    return compareWithCopy(window, data, length);
}
