#include "ati/commands/hdcp_keep.h"

#include <cstring>

#include "ati/config/ati_config.h"
#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "hw/platform.h"

KeptArea keepArea(RomWindow window, uint32_t begin, uint32_t end, uint8_t* copy) {
    KeptArea area{.begin = begin, .end = end, .copy = copy};
    if (area.size() > 0) platform::readBlock(window + begin, copy, area.size());
    area.verified = area.size();
    return area;
}

bool restoreKeptArea(RomWindow window, uint8_t* image, uint16_t romId, int mode, KeptArea& area) {
    uint32_t size = area.size();
    if (size == 0) return true;
    area.verified = countEqualWindowBytes(window.at(area.begin), area.copy, size);
    if (area.verified == size) return true;

    const RomDef* rom = findRomDef(romId);
    if (rom == nullptr) return false;
    if (rom->pageSize != 0 || mode == kInvertedMode) {
        // A page-write part takes whole pages, and the complemented wiring
        // has no programming from an offset: the whole part is written once
        // more, the image with the kept bytes above it.
        std::memcpy(image + area.begin, area.copy, size);
        programParallelFlash(window, image, area.end, romId, mode, 0, false);
    } else {
        // Programming from an offset skips the erase: only the kept bytes
        // are written, onto the erased part above the image.
        programParallelFlash(window, area.copy, area.end, romId, mode, area.begin, false);
    }
    area.verified = countEqualWindowBytes(window.at(area.begin), area.copy, size);
    return area.verified == size;
}
