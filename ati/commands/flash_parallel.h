// The flash command's procedure for a card with a parallel ROM: the file
// checked against the card, then the write (flash_parallel_write.cpp).
#pragma once
#include <cstdint>

#include "ati/config/ati_config.h"
#include "image/bios_image.h"
#include "hw/physical_memory.h"

// Results as the flash command's: 0, 1, 2 or 3.
int flashParallelRom(int adapter, const char* fileName, const char* restartText, int mode);

// What the checks hand to the write.
struct ParallelFlashJob {
    uint8_t bus = 0, devfn = 0;
    AsicDef* asic = nullptr;
    const char* restartText = nullptr;
    int mode = 0;
    RegisterAperture regs;
    RomWindow window;  // the card's access, set up
    BiosImage image;              // the file's image; FFh past the bytes read
    BiosImage romCopy;            // scratch the size of the image buffer
    uint32_t length = 0;          // L: bytes read from the file
};

// Switches ROM writes off and releases the card's access.
void releaseCard(ParallelFlashJob& job);

// True when segment programming of the part (page size not 0) stays inside
// the ROM window over the whole part: a page size of vevederu.cfg beyond it
// would have the procedures write past the mapping.
bool segmentsFitWindow(const RomDef& rom);

// The console text of a checkImage result other than 0.
const char* imageCheckMessage(int result);

// Prepares the card, identifies the part, sizes and writes the image, tests
// the lock and verifies; releases the card on every path.
int writeParallelRom(ParallelFlashJob& job);
