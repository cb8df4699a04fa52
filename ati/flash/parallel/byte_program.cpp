// Byte programming after a chip erase, for JEDEC flash parts that program
// bits from 1 to 0 only.
#include <cstdio>

#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "hw/platform.h"
#include "hw/progress_line.h"
#include "hw/refresh_wait.h"

namespace {

// This part's erase is not polled: it is given a fixed wait of about 10 s,
// after about 3 s of quiet before the erase command.
constexpr uint16_t kFixedEraseWaitRomId = 0xA137;
constexpr uint32_t kOneSecondOfToggles = 66666;
constexpr uint32_t kFifthOfSecondOfToggles = 13333;
constexpr uint32_t kEraseCompleteMs = 10000;
constexpr uint32_t kReadBackPolls = 1000;

void unlock(RomWindow window) {
    commandCycle(window, 0x5555, 0xAA);
    commandCycle(window, 0x2AAA, 0x55);
}

void waitErasePrintingDots(bool showProgress) {
    if (showProgress) std::printf("Please wait ");
    for (int second = 0; second < 10; ++second) {
        if (showProgress) {
            std::printf(".");
            std::fflush(stdout);
        }
        for (int fifth = 0; fifth < 5; ++fifth) waitRefreshToggles(kFifthOfSecondOfToggles);
    }
    if (showProgress) std::printf("\n");
}

// The part answers its ID again once the erase is over.
bool pollEraseComplete(RomWindow window, uint16_t romId) {
    platform::delayMs(500);
    uint32_t t0 = platform::clockMs();
    for (;;) {
        if (readFlashId(window) == romId) return true;
        if (platform::clockMs() - t0 > kEraseCompleteMs) return false;
        platform::delayMs(50);
    }
}

bool eraseChip(RomWindow window, uint16_t romId, bool showProgress) {
    bool fixedWait = romId == kFixedEraseWaitRomId;
    if (fixedWait)
        for (int i = 0; i < 3; ++i) waitRefreshToggles(kOneSecondOfToggles);
    unlock(window);
    commandCycle(window, 0x5555, 0x80);
    if (!fixedWait) platform::delayMs(50);
    unlock(window);
    commandCycle(window, 0x5555, 0x10);
    if (fixedWait) {
        waitErasePrintingDots(showProgress);  // the dots are its progress
        return true;
    }
    if (showProgress) showProgressLine("Erasing", 0, 0);
    return pollEraseComplete(window, romId);
}

bool programByte(RomWindow window, uint32_t offset, uint8_t value) {
    unlock(window);
    commandCycle(window, 0x5555, 0xA0);
    writeWindow(window, offset, value);
    waitRefreshToggles(3);
    for (uint32_t poll = 0; poll < kReadBackPolls; ++poll) {
        if (readWindow(window, offset) == value) return true;
        waitRefreshToggles(1);
    }
    return readWindow(window, offset) == value;
}

}  // namespace

uint32_t programBytes(RomWindow window, const uint8_t* image, uint32_t endOffset, uint16_t romId,
                      uint32_t startOffset, bool showProgress) {
    bool erased = startOffset == 0;
    if (erased && !eraseChip(window, romId, showProgress)) return kEraseTimeout;
    uint32_t k = 0;
    for (uint32_t i = startOffset; i < endOffset; ++i, ++k) {
        // After the erase a byte that already reads its value needs no cycle.
        if (showProgress) showProgressLine("Programming", k, endOffset - startOffset);
        if (erased && readWindow(window, i) == image[k]) continue;
        if (!programByte(window, i, image[k])) return i | kByteNotProgrammed;
    }
    return endOffset;
}

uint32_t programBytes(RomWindow window, const uint8_t* image, uint32_t endOffset, uint16_t romId,
                      uint32_t startOffset) {
    return programBytes(window, image, endOffset, romId, startOffset, true);
}
