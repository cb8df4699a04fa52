// Progress while the EEPROM is erased and written: the screen may be blank,
// so every dot also steps the running light on the keyboard LEDs.
#pragma once
#include <cstdint>

// Counts the progress steps of the run; the dots fall on its multiples.
extern uint32_t progressTicks;

// Prints ".", flushes it and steps the running light.
void progressDot();

// One step of a procedure that shows a dot every `every` steps: the dot
// comes before the step is counted, so the first step shows one.
void progressStep(uint32_t every);

// One step counted first, the dot at every multiple of `every` reached.
void progressCountThenDot(uint32_t every);
