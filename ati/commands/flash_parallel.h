// The flash command's procedure for a card with a parallel ROM: the file
// checked against the card, then the write (flash_parallel_write.cpp).
#pragma once

#include "ati/commands/flash_parallel_write.h"

// Results as the flash command's: 0, 1, 2 or 3. After a success (0, 2) with
// the restart text "r" the machine restarts, once the card is released.
int flashParallelRom(int adapter, const char* fileName, const char* restartText, int mode);
