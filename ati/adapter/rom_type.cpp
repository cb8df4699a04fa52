#include "ati/adapter/rom_type.h"

namespace {
const char kNoRom[] = "No ROM";
const char kParallel[] = "Parallel";
const char kAtmel[] = "ATMEL";
const char kStM25p05[] = "ST M25P05";
const char kSst25vf512[] = "SST 25VF512";
const char kAt25f512[] = "AT25F512";
const char kPm25lv512[] = "Pm25LV512";
const char kPm25lv010[] = "Pm25LV010";
}  // namespace

const char* const kNoRomName = kNoRom;
const char* const kParallelName = kParallel;

const char* const romTypeNames[16] = {
    kNoRom,    kNoRom,     kNoRom,      kNoRom,    kParallel,  kAtmel,
    kStM25p05, kSst25vf512, kParallel,  kAt25f512, kPm25lv512, kStM25p05,
    kStM25p05, kNoRom,     kParallel,   kPm25lv010,
};

const char* const yesNoText[2] = {" no", "yes"};

bool isParallelRomType(unsigned romType) {
    const char* name = romTypeNames[romType & 0x0F];
    return name == kNoRom || name == kParallel;
}

unsigned foldSerialRomType(unsigned romType) { return romType == 11 ? 12 : romType; }
