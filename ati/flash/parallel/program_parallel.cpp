// Chooses the programming algorithm for the identified part: page-write parts
// by segments whatever the mode, the inverted wiring by complemented bytes,
// every other part by bytes after a chip erase.
#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"

uint32_t programParallelFlash(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                              int mode, uint32_t startOffset, bool showProgress) {
    const RomDef* rom = findRomDef(romId);
    if (rom == nullptr) return 0;
    if (rom->pageSize != 0)
        return programSegments(window, image, length, rom->size, rom->pageSize, showProgress);
    if (mode == kInvertedMode) return programInverted(window, image, length, romId, showProgress);
    return programBytes(window, image, length, romId, startOffset, showProgress);
}

uint32_t programParallelFlash(RomWindow window, const uint8_t* image, uint32_t length, uint16_t romId,
                              int mode, uint32_t startOffset) {
    return programParallelFlash(window, image, length, romId, mode, startOffset, true);
}
