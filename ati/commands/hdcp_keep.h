// The HDCP data of an HDCP chip's card lies in its ROM above the BIOS, and
// it is the card's own: no file holds it. A chip erase before byte
// programming wipes the whole part, so the bytes from the end of the write to
// the end of the part are copied before the write and put back after it.
#pragma once
#include <cstdint>

#include "hw/physical_memory.h"

struct KeptArea {
    uint32_t begin = 0;        // the write size
    uint32_t end = 0;          // end of the part, as far as the ROM window reaches
    uint8_t* copy = nullptr;   // end - begin bytes
    uint32_t verified = 0;     // leading kept bytes that read back after the write
    uint32_t size() const { return end > begin ? end - begin : 0; }
};

// Copies the window's bytes from begin to end into copy.
KeptArea keepArea(RomWindow window, uint32_t begin, uint32_t end, uint8_t* copy);

// After the write: where the kept bytes no longer read back, programs them
// again with the part's own algorithm and compares them. image is the image
// buffer of the write (at least area.end bytes); false when they could not be
// put back.
bool restoreKeptArea(RomWindow window, uint8_t* image, uint16_t romId, int mode, KeptArea& area);
