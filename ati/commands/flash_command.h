// The flash command: writes a BIOS image file into an ATI card's ROM.
#pragma once

// Results: 0 written and verified, 1 refused or failed, 2 ROM already holds
// the image, 3 access set-up failed, 81 serial flash not idle in 5000 ms.
// Absent texts are nullptr. mode: kChecksumMode "-p", kAnyRomMode "-pm",
// kInvertedMode "-pi" (ati/flash/parallel/flash_mode.h).
int flashCommand(const char* adapterText, const char* fileName, const char* restartText, int mode);
