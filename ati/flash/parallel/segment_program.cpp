// Segment programming for page-write parts: one program command, a whole
// segment of bytes, then a read-back poll; the part erases each page itself.
#include <cstdio>

#include "ati/config/ati_config.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "hw/platform.h"
#include "hw/progress_line.h"

namespace {

constexpr uint32_t kSegmentConfirmMs = 1000;

// One pause unit is one query of the clock; the part needs the bytes of a
// segment close together, so the pause is short and fixed in count.
void pause(uint32_t units) {
    for (uint32_t i = 0; i < units; ++i) (void)platform::clockMs();
}

// A segment may reach past the bytes handed over; the command pads its image
// with FFh, so those bytes are FFh here too.
uint8_t imageByte(const uint8_t* image, uint32_t length, uint32_t offset) {
    return offset < length ? image[offset] : 0xFF;
}

void writeSegment(RomWindow window, const uint8_t* image, uint32_t length, uint64_t begin, uint64_t end) {
    commandCycle(window, 0x5555, 0xAA);
    commandCycle(window, 0x2AAA, 0x55);
    commandCycle(window, 0x5555, 0xA0);
    pause(atiConfig.programDelay);
    // Ascending chip addresses, so that the part receives one contiguous page.
    for (uint64_t j = begin; j < end; ++j) {
        uint32_t p = mappedOffset(uint32_t(j));
        writeWindow(window, p, imageByte(image, length, p));
        pause(atiConfig.programDelay);
    }
}

uint32_t countDifferences(RomWindow window, const uint8_t* image, uint32_t length, uint64_t begin,
                          uint64_t end) {
    uint32_t differences = 0;
    for (uint64_t j = begin; j < end; ++j) {
        uint32_t p = mappedOffset(uint32_t(j));
        if (readWindow(window, p) != imageByte(image, length, p)) ++differences;
    }
    return differences;
}

// Polls until the segment reads back; false after kSegmentConfirmMs.
bool segmentConfirmed(RomWindow window, const uint8_t* image, uint32_t length, uint64_t begin,
                      uint64_t end) {
    uint32_t t0 = platform::clockMs();
    for (;;) {
        if (platform::clockMs() - t0 > kSegmentConfirmMs) return false;
        uint32_t differences = countDifferences(window, image, length, begin, end);
        platform::delayMs(1);
        if (differences == 0) return true;
    }
}

}  // namespace

uint32_t programSegments(RomWindow window, const uint8_t* image, uint32_t length, uint32_t partSize,
                         uint32_t segmentSize, bool showProgress) {
    if (showProgress) std::printf("THIS IS SEGMENT PROGRAM");
    // One budget of attempts for the whole run. A repeat of 0 gives up at the
    // first unconfirmed segment, as 1 does.
    uint32_t budget = atiConfig.programRepeat;
    uint32_t total = 0;
    if (segmentSize == 0) return total;
    for (uint64_t begin = 0; begin < partSize; begin += segmentSize) {
        uint64_t end = begin + segmentSize;
        if (mappedOffset(uint32_t(begin)) >= length) continue;
        if (showProgress) showProgressLine("Programming", total, length);
        for (;;) {
            writeSegment(window, image, length, begin, end);
            if (segmentConfirmed(window, image, length, begin, end)) break;
            if (budget <= 1) return total | kProgramBudgetUsed;
            --budget;
        }
        total += segmentSize;
    }
    return total;
}

uint32_t programSegments(RomWindow window, const uint8_t* image, uint32_t length, uint32_t partSize,
                         uint32_t segmentSize) {
    return programSegments(window, image, length, partSize, segmentSize, true);
}
