// Programming in the controller's own protocol: one write enable held by the
// controller, then 256-byte bursts, each verified and written again until it
// holds. No erase: the parts of this protocol take the bursts as they are.
#include <algorithm>

#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_program_steps.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"
#include "hw/progress_line.h"

namespace {
constexpr uint32_t kNativeBurst = 256;
}  // namespace

const char* programSerialNative(RegisterAperture regs, RomWindow window, const uint8_t* image, uint32_t length) {
    static char writeError[32];
    length = std::min(length, kSerialWindowSize);

    if (!(readNativeStatus(regs, window) & kNativeWriteEnabled)) {
        setSerialControl(regs, kControlWriteEnable);
        writeWindow(window, 0, 0);
        if (!waitControllerIdle(regs, kSerialCommandLimitMs)) return "timeout : not idle after write enable";
        if (!(readNativeStatus(regs, window) & kNativeWriteEnabled))
            return "cannot set write enable";
    }

    // Counts failed bursts over the whole run, not per burst.
    int errors = 0;
    uint8_t padded[kNativeBurst];
    for (uint32_t i = 0; i < length;) {
        showProgressLine("Programming", i, length);
        const uint8_t* burst = burstBytes(image, length, i, kNativeBurst, padded);
        setSerialControl(regs, kControlBurst256);
        platform::writeBlock(window + i, burst, kNativeBurst);
        if (!waitControllerIdle(regs, kSerialCommandLimitMs)) return "timeout : asic not idle after rom write";
        if (!waitNativeReady(regs, window, kSerialCommandLimitMs)) return "timeout : rom not idle after rom write";
        serialFlashIdle(regs);
        int32_t k = firstWindowDifference(window, i, burst, kNativeBurst);
        if (k < 0) {
            i += kNativeBurst;
            continue;
        }
        if (const char* message = countWriteError(errors, i + static_cast<uint32_t>(k), writeError)) return message;
    }
    platform::delayMs(10);
    return nullptr;
}
