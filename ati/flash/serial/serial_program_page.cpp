// Programming the SPI page parts (Atmel AT25F, ST M25P, PMC Pm25LV): write
// enable, chip erase, blank check, then 128-byte page programs, each after a
// write enable of its own when the part's latch is off, each verified and
// written again until it holds. The families differ only by their row.
#include <algorithm>

#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_program_steps.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"
#include "hw/progress_line.h"
#include "hw/refresh_wait.h"

namespace {

struct PageFamily {
    uint8_t eraseOpcode;
    const char* eraseTimeout;
    uint32_t refreshTogglesAfterErase;  // 0: none
};

constexpr PageFamily kAtmelPages = {
    .eraseOpcode = kOpChipEraseAtmel,
    .eraseTimeout = "timeout: poll rom idle after bulk erase",
    .refreshTogglesAfterErase = 0,
};
constexpr PageFamily kStPages = {
    .eraseOpcode = kOpBulkErase,
    .eraseTimeout = "timeout : poll rom idle after bulk erase",
    .refreshTogglesAfterErase = 0,
};
// The Pm25LV parts want about 100 ms after the erase before the blank check.
constexpr PageFamily kPmPages = {
    .eraseOpcode = kOpBulkErase,
    .eraseTimeout = "timeout : poll rom idle after bulk erase",
    .refreshTogglesAfterErase = 6667,
};

constexpr uint32_t kPageBurst = 128;

const char* eraseChip(RegisterAperture regs, RomWindow window, SavedInstruction& instruction,
                      const PageFamily& family) {
    sendOpcode(regs, window, instruction, kOpWriteEnable);
    if (const char* message = waitWriteEnableSent(regs, window, instruction)) return message;
    setSerialControl(regs, kControlWriteEnable);
    instruction.useOpcode(family.eraseOpcode);
    platform::delayMs(10);
    writeWindow(window, 0, 0);
    if (const char* message = waitChipEraseDone(regs, window, instruction, kSerialProgramLimitMs, family.eraseTimeout))
        return message;
    if (family.refreshTogglesAfterErase != 0) waitRefreshToggles(family.refreshTogglesAfterErase);
    return nullptr;
}

// The part clears its latch when a page program ends, so most bursts need a
// write enable; one whose latch is still on gets none.
const char* ensureWriteEnabled(RegisterAperture regs, RomWindow window, SavedInstruction& instruction) {
    uint8_t status = readSpiStatus(regs, window, instruction);
    instruction.restore();
    if (status & kSpiWriteEnableLatch) return nullptr;
    setSerialControl(regs, kControlWriteEnable);
    instruction.useOpcode(kOpWriteEnable);
    platform::delayMs(1);
    writeWindow(window, 0, 0);
    if (!waitControllerIdle(regs, kSerialCommandLimitMs)) {
        instruction.restore();
        return "timeout 2: poll idle after write enable";
    }
    status = readSpiStatus(regs, window, instruction);
    instruction.restore();
    if (!(status & kSpiWriteEnableLatch)) return "cannot set write enable";
    return nullptr;
}

const char* programPageFamily(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length,
                              const PageFamily& family, char (&writeError)[32]) {
    length = std::min(length, kSerialWindowSize);
    SavedInstruction instruction(regs);

    showProgressLine("Erasing", 0, 0);
    if (const char* message = eraseChip(regs, window, instruction, family)) return message;
    if (!windowErased(window, length)) return "data not erased";

    // Counts failed bursts over the whole run, not per burst.
    int errors = 0;
    uint8_t padded[kPageBurst];
    for (uint32_t i = 0; i < length;) {
        showProgressLine("Programming", i, length);
        if (const char* message = ensureWriteEnabled(regs, window, instruction)) return message;
        const uint8_t* burst = burstBytes(image, length, i, kPageBurst, padded);
        setSerialControl(regs, kControlBurst128);
        platform::writeBlock(window + i, burst, kPageBurst);
        if (!waitControllerIdle(regs, kSerialProgramLimitMs)) return "timeout : poll asic idle after rom write";
        if (!waitSpiReady(regs, window, instruction, kSerialProgramLimitMs)) {
            instruction.restore();
            return "timeout : poll rom idle after rom write";
        }
        instruction.restore();
        serialFlashIdle(regs);
        int32_t k = firstWindowDifference(window, i, burst, kPageBurst);
        if (k < 0) {
            i += kPageBurst;
            continue;
        }
        if (const char* message = countWriteError(errors, i + static_cast<uint32_t>(k), writeError)) return message;
    }
    platform::delayMs(10);
    return nullptr;
}

}  // namespace

const char* programSerialAtmel(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length) {
    static char writeError[32];
    return programPageFamily(regs, window, image, length, kAtmelPages, writeError);
}

const char* programSerialSt(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length) {
    static char writeError[32];
    return programPageFamily(regs, window, image, length, kStPages, writeError);
}

const char* programSerialPm(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length) {
    static char writeError[32];
    return programPageFamily(regs, window, image, length, kPmPages, writeError);
}
