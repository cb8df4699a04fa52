// Lookups into the flash parts of vevederu.cfg, first entry first.
#include "ati/flash/parallel/parallel_flash.h"

const RomDef* findRomDef(uint16_t romId) {
    if (atiConfig.roms == nullptr) return nullptr;
    for (int i = 0; i < atiConfig.romCount; ++i)
        if (atiConfig.roms[i].romId == romId) return &atiConfig.roms[i];
    return nullptr;
}

const char* findRomName(uint16_t romId) {
    const RomDef* rom = findRomDef(romId);
    return rom != nullptr ? rom->name : nullptr;
}

uint32_t findRomSize(uint16_t romId) {
    const RomDef* rom = findRomDef(romId);
    return rom != nullptr ? rom->size : 0;
}
