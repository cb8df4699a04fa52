// The programming procedures of each group, called by programEeprom with the
// PROM pins enabled and the blank-screen warning given. Each returns the
// number of bytes it counts as written.
#pragma once
#include <cstdint>

// The progress dots: one every 2048 bytes programmed, or every 16 pages.
constexpr uint32_t kByteDotEvery = 2048;
constexpr uint32_t kPageDotEvery = 16;

uint32_t programParallelPages(const uint8_t* data, uint32_t length);
uint32_t programParallelBytes(const uint8_t* data, uint32_t length);
uint32_t programSerialAutoIncrement(const uint8_t* data, uint32_t length);
uint32_t programSerial45(const uint8_t* data, uint32_t length);
uint32_t programSerialPages(const uint8_t* data, uint32_t length, uint8_t chipEraseOpcode);

// The parallel parts' software data protection prefix: AAh at 5555h, 55h at
// 2AAAh, as every command cycle of these parts begins.
void parallelUnlock();

// About one second, counted in refresh toggles.
void waitOneSecond();
