// The write of the flash command on a parallel ROM, after the file passed
// its checks against the card.
#pragma once
#include <cstdint>

#include "ati/commands/card_access.h"
#include "ati/config/ati_config.h"
#include "image/bios_image.h"

// What the checks hand to the write.
struct ParallelFlashJob {
    CardAccess& access;  // set up for writing
    const char* restartText = nullptr;
    int mode = 0;
    BiosImage image;    // the file's image; FFh past the bytes read
    BiosImage romCopy;  // scratch the size of the image buffer
    uint32_t length = 0;  // L: bytes read from the file
};

// True when segment programming of the part (page size not 0) stays inside
// the ROM window over the whole part: a page size of vevederu.cfg beyond it
// would have the procedures write past the mapping.
bool segmentsFitWindow(const RomDef& rom);

// Prepares the card, identifies the part, sizes and writes the image, tests
// the lock and verifies; the card is released before the outcome is printed.
int writeParallelRom(ParallelFlashJob& job);
