// Erasing and programming the parallel flash, the lock test and the compare.
#pragma once
#include <cstdint>

#include "hw/physical_memory.h"

// Programming status: error code in bits 24..31, count or offset in 0..23.
constexpr uint32_t kProgramBudgetUsed = 0x01000000;
constexpr uint32_t kEraseTimeout = 0x11000000;
constexpr uint32_t kByteNotProgrammed = 0x12000000;

uint32_t programParallelFlash(Linear window, const uint8_t* image, uint32_t length, uint16_t romId,
                              int mode, uint32_t startOffset);
uint32_t programSegments(Linear window, const uint8_t* image, uint32_t length, uint32_t partSize,
                         uint32_t segmentSize);
uint32_t programInverted(Linear window, const uint8_t* image, uint32_t length, uint16_t romId);
uint32_t programBytes(Linear window, const uint8_t* image, uint32_t endOffset, uint16_t romId,
                      uint32_t startOffset);
int testParallelLock(Linear window, uint32_t length);
uint32_t countEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n);
