// The board-match test: which image of a BIOS file (a single image or a
// "$KT0" container) is for this card, judged by the board variant.
#pragma once
#include <cstdint>
#include <cstdio>

#include "ati/config/ati_config.h"
#include "hw/physical_memory.h"

struct ImageMatch {
    uint32_t fileOffset = 0;      // of the chosen image in the file
    uint32_t declaredLength = 0;  // its length byte times 512
    int result = 0;               // 0 fits (or not checked), 1 the board variant differs
    // The card's access is set up again in read mode: with a parallel ROM it
    // stays set up, and these are its views, which replace the caller's; with
    // a serial ROM it is released and both are 0.
    RegisterAperture regs;
    RomWindow window;
};

// Compares the file with adapter `adapter` of the AdapterTable, the card
// being flashed. The adapter table is rebuilt and the access set up before
// the call is released. A file that is neither kind, a failed allocation and
// a failed set-up end the program with status 1.
ImageMatch matchImageFile(FILE* file, int adapter);

// Device IDs compared under the chip definition's device mask.
bool deviceIdMatches(uint16_t fileDeviceId, uint16_t cardDeviceId, const AsicDef& asic);
