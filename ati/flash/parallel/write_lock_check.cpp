// The write-lock test: a protected part ignores writes that come without the
// unlock cycles, so plain writes of complemented bytes must leave the ROM as
// it was. A part that takes them is unlocked, and what it took is put back.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "hw/platform.h"

namespace {

constexpr uint32_t kWindowSize = 0x20000;

// Puts the copy back with the part's own algorithm. A flash part can only
// get its bits back through an erase of the whole chip, so the copy holds
// the whole part and all of it is programmed again.
void restoreRom(RomWindow window, const uint8_t* copy, uint32_t copyLength, uint16_t romId, int mode,
                LockTestOutcome& outcome) {
    if (countEqualWindowBytes(window, copy, copyLength) == copyLength) return;
    if (findRomSize(romId) == 0) {
        outcome.rom = LockTestRom::LeftAltered;
        return;
    }
    outcome.restoreStatus = programParallelFlash(window, copy, copyLength, romId, mode, 0, false);
    bool restored = (outcome.restoreStatus >> 24) == 0 &&
                    countEqualWindowBytes(window, copy, copyLength) == copyLength;
    outcome.rom = restored ? LockTestRom::Restored : LockTestRom::LeftAltered;
}

}  // namespace

LockTestOutcome testParallelLock(RomWindow window, uint32_t length, uint16_t romId, int mode) {
    LockTestOutcome outcome;
    outcome.locked = 1;
    if (length == 0) return outcome;

    uint32_t copyLength = std::max(length, std::min(findRomSize(romId), kWindowSize));
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[copyLength]);
    if (!copy) {
        // Without a copy nothing could be put back: write nothing, and do
        // not call the part locked.
        std::printf("Memory allocation error\n");
        outcome.locked = 0;
        return outcome;
    }
    platform::readBlock(window, copy.get(), copyLength);
    platform::delayMs(250);
    for (uint32_t i = 0; i < length; i += 3) {
        writeWindow(window, i, uint8_t(~copy[i]));
        (void)platform::clockMs();
    }
    platform::delayMs(250);
    uint32_t n = countEqualWindowBytes(window, copy.get(), length);
    if (n == length) {
        platform::delayMs(100);
        n = countEqualWindowBytes(window, copy.get(), length);
    }
    if (n == length) return outcome;
    outcome.locked = 0;
    restoreRom(window, copy.get(), copyLength, romId, mode, outcome);
    return outcome;
}

LockTestOutcome testParallelLock(RomWindow window, uint32_t length, const ParallelFlashId& part) {
    return testParallelLock(window, length, part.romId, part.inverted ? kInvertedMode : kChecksumMode);
}
