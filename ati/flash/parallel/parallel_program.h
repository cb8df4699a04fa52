// Erasing and programming the parallel flash, the lock test and the compare.
#pragma once
#include <cstdint>

#include "ati/flash/parallel/parallel_flash.h"
#include "hw/physical_memory.h"

// Programming status: error code in bits 24..31, count or offset in 0..23.
constexpr uint32_t kProgramBudgetUsed = 0x01000000;
constexpr uint32_t kEraseTimeout = 0x11000000;
constexpr uint32_t kByteNotProgrammed = 0x12000000;

uint32_t programParallelFlash(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                              int mode, uint32_t startOffset);
uint32_t programSegments(RomWindow window, const uint8_t* image, uint32_t length, uint32_t partSize,
                         uint32_t segmentSize);
uint32_t programInverted(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId);
uint32_t programBytes(RomWindow window, const uint8_t* image, uint32_t endOffset, uint16_t romId,
                      uint32_t startOffset);
uint32_t countEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n);

// The same algorithms with showProgress false: no "THIS IS SEGMENT PROGRAM",
// no "Please wait" dots and no progress line (the lock test's restore runs
// inside a command's own output).
uint32_t programParallelFlash(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                              int mode, uint32_t startOffset, bool showProgress);
uint32_t programSegments(RomWindow window, const uint8_t* image, uint32_t length, uint32_t partSize,
                         uint32_t segmentSize, bool showProgress);
uint32_t programBytes(RomWindow window, const uint8_t* image, uint32_t endOffset, uint16_t romId,
                      uint32_t startOffset, bool showProgress);
uint32_t programInverted(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                         bool showProgress);

// countEqualBytes of the ROM window (read byte by byte, stopping at the first
// difference) against a buffer.
uint32_t countEqualWindowBytes(RomWindow window, const uint8_t* b, uint32_t n);
// The same for the verify after a write, with its progress line.
uint32_t verifyWindowBytes(RomWindow window, const uint8_t* b, uint32_t n);

// What a lock test left in the ROM.
enum class LockTestRom {
    Unchanged,    // nothing was taken (or no test could run)
    Restored,     // taken bytes were programmed back and verified
    LeftAltered,  // they could not be put back: part unknown, or see the status
};

struct LockTestOutcome {
    int locked = 0;  // 1: the part dropped the plain writes
    LockTestRom rom = LockTestRom::Unchanged;
    uint32_t restoreStatus = 0;  // programming status of the restore (0 when none was needed)
};

// The lock test for the part romId, programmed as programParallelFlash does
// in `mode`. Plain writes that an unprotected part took are put back: the
// whole part (and the tested range) is copied first, and when the test finds
// the part unlocked and its content changed, the copy is programmed back with
// the part's own algorithm and compared.
LockTestOutcome testParallelLock(RomWindow window, uint32_t length, uint16_t romId, int mode);
// The same for the part an identification found, programmed as its wiring
// needs (the inverted one by complemented bytes).
LockTestOutcome testParallelLock(RomWindow window, uint32_t length, const ParallelFlashId& part);
