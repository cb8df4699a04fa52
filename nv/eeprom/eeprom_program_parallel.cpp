// Parallel parts behind the ROM window: JEDEC byte programming and the
// 128-byte page writes of the page-mode EEPROMs.
#include <cstdio>

#include "hw/refresh_wait.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_program.h"
#include "nv/eeprom/eeprom_program_steps.h"
#include "nv/feedback/progress_dots.h"

namespace {

constexpr uint32_t kReadBackChecks = 1000;
constexpr uint32_t kPagePolls = 1000;
constexpr uint32_t kPageWaitReportedMs = 195;

void programCommand() {
    parallelUnlock();
    writeRomByte(0x5555, 0xA0);
}

}  // namespace

void parallelUnlock() {
    writeRomByte(0x5555, 0xAA);
    writeRomByte(0x2AAA, 0x55);
}

void waitOneSecond() { waitRefreshToggles(66666); }

bool programByte(uint32_t offset, uint8_t value) {
    programCommand();
    writeRomByte(offset, value);
    waitRefreshToggles(3);
    // While the part is busy DQ7 reads as the complement of the data bit,
    // so a busy read never matches the value.
    for (uint32_t check = 0; check < kReadBackChecks; ++check) {
        if (check > 0) waitRefreshToggles(1);
        if (romByte(offset) == value) return true;
    }
    return false;
}

bool programPage128(const uint8_t* data, uint32_t offset) {
    programCommand();
    for (uint32_t i = 0; i < kNvPageSize; ++i) writeRomByte(offset + i, data[i]);
    const uint32_t last = offset + kNvPageSize - 1;
    bool written = false;
    for (uint32_t poll = 0; poll < kPagePolls && !written; ++poll) {
        if (poll > 0) waitRefreshToggles(13);
        written = romByte(last) == data[kNvPageSize - 1];
    }
    if (!written) {
        std::printf("\nError: Exceeded Max wait time to program a single page: %u msec\n", kPageWaitReportedMs);
        return false;
    }
    for (uint32_t i = 0; i < kNvPageSize; ++i) {
        if (romByte(offset + i) != data[i]) {
            std::printf("\nError: Miscompare in 128 byte page-mode programming.\n");
            return false;
        }
    }
    return true;
}

uint32_t programParallelPages(const uint8_t* data, uint32_t length) {
    for (int i = 0; i < 3; ++i) waitOneSecond();
    if (length % kNvPageSize != 0) {
        std::printf("ERROR! Call to program a buffer NOT on 128 byte boundary ... Aborting.\n");
        return 0;
    }
    uint32_t count = 0;
    for (uint32_t p = 0; p < length; p += kNvPageSize) {
        if (!programPage128(data + p, p)) {
            std::printf("ERROR! 128 byte Sector programming failed ... Aborting.\n");
            break;
        }
        count += kNvPageSize;
        progressStep(kPageDotEvery);
    }
    return count;
}

uint32_t programParallelBytes(const uint8_t* data, uint32_t length) {
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < length; ++offset) {
        if (!programByte(offset, data[offset])) {
            std::printf("ERROR! Byte programming failed ... Aborting.\n");
            break;
        }
        ++count;
        progressStep(kByteDotEvery);
    }
    return count;
}
