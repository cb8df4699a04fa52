// Microsecond-scale busy wait on the refresh toggle of port 61h bit 4,
// which flips about every 15 us on a PC/AT-compatible machine.
#pragma once
#include <cstdint>

// Waits for n+1 toggles: n = 1 is about 30 us, 66666 about 1 s. No time-out.
void waitRefreshToggles(uint32_t n);
