// Waiting for a serial EEPROM on the bit-banged lines to finish a program,
// erase or status write. Both waits give up after 1000 polls with a message
// and report nothing to the caller: the procedures go on and the read-back
// finds what did not take.
#pragma once
#include <cstdint>

constexpr uint32_t kSpiPollLimit = 1000;

// Status register polls (05h) until the busy bit 0 clears: a first wait of
// `firstUs`, then `betweenUs` before each further poll. 20 and 2 us are
// counted in port EBh cycles, longer waits in refresh toggles. Inside a
// serial phase, with no command open.
void spiWaitReady(uint32_t firstUs, uint32_t betweenUs);

// The 45LF010's ready wait: one 9Fh command whose status bytes stream until
// bit 0 reads 1.
void spiWaitReadyStream();
