// The few video BIOS services (interrupt 10h) the result line uses.
#pragma once
#include <cstdint>

// Writes one character with an attribute at the cursor of page 0 (function
// 09h), then moves the cursor one column right (functions 03h and 02h).
void videoPutChar(char character, uint8_t attribute);
