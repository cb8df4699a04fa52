// Byte programming on the R200 inverted wiring: every command address and
// value is the complement of the JEDEC one, and image bytes are written
// complemented, since the board inverts the data lines on writes only.
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "hw/platform.h"
#include "hw/progress_line.h"

namespace {

constexpr uint32_t kInvertedEraseMs = 10000;
constexpr uint32_t kInvertedByteMs = 500;

// 55h at AAAAh, AAh at D555h: the unlock cycles as the part receives them.
void unlockInverted(RomWindow window) {
    commandCycle(window, 0xAAAA, 0x55);
    commandCycle(window, 0xD555, 0xAA);
}

bool eraseChipInverted(RomWindow window, uint16_t romId) {
    unlockInverted(window);
    commandCycle(window, 0xAAAA, 0x7F);  // 80h: erase set-up
    platform::delayMs(50);
    unlockInverted(window);
    commandCycle(window, 0xAAAA, 0xEF);  // 10h: chip erase
    platform::delayMs(500);
    uint32_t t0 = platform::clockMs();
    for (;;) {
        if (readFlashIdInverted(window) == romId) return true;
        if (platform::clockMs() - t0 > kInvertedEraseMs) return false;
        platform::delayMs(50);
    }
}

bool programInvertedByte(RomWindow window, uint32_t offset, uint8_t value) {
    unlockInverted(window);
    commandCycle(window, 0xAAAA, 0x5F);  // A0h: byte program
    writeWindow(window, offset, uint8_t(~value));
    uint32_t t0 = platform::clockMs();
    while (readWindow(window, offset) != value)
        if (platform::clockMs() - t0 > kInvertedByteMs) return false;
    return true;
}

}  // namespace

uint32_t programInverted(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                         bool showProgress) {
    if (showProgress) showProgressLine("Erasing", 0, 0);
    if (!eraseChipInverted(window, romId)) return kEraseTimeout;
    for (uint32_t i = 0; i < length; ++i) {
        if (showProgress) showProgressLine("Programming", i, length);
        if (readWindow(window, i) == image[i]) continue;
        if (!programInvertedByte(window, i, image[i])) return i | kByteNotProgrammed;
    }
    return length;
}

uint32_t programInverted(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId) {
    return programInverted(window, image, length, romId, true);
}
