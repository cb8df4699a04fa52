// Programming the loaded image, and the check after it: the ROM against the
// bytes that were written, the loaded image, wherever in its file the image
// began.
#include <cstdio>
#include <memory>
#include <new>

#include "nv/commands/program_image.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_program.h"
#include "nv/image/rom_image.h"

bool programmingCycle(uint8_t type, FILE* file) {
    if (!loadImage(type, file)) return false;
    if (programEeprom(type, nvImage, imageSize) != imageSize) {
        std::printf("Error: Programming cycle had an error ... Aborting.\n");
        return false;
    }
    return true;
}

bool compareRomWithImage(uint8_t type, int32_t& firstDifference) {
    firstDifference = -1;
    if (!enablePromPins()) return false;
    uint32_t size = 0;
    if (!readRomSize(size)) {
        std::printf("Error: Getting ROM size.\n");
        disablePromPins();
        return false;
    }
    std::printf("ROM size = %u bytes\n", size);
    std::unique_ptr<uint8_t[]> rom(new (std::nothrow) uint8_t[kNvImageCapacity]);
    if (!rom) {
        std::printf("Error: Cannot allocate memory for ROM image.\n");
        disablePromPins();
        return false;
    }
    const int copied = readRom(type, rom.get(), 0, imageSize);
    if (copied < int(imageSize)) {
        std::printf("Error: did not copy entire ROM.\n");
        std::printf("       bytes copied=%u, bytes from ROM[2] = %u.\n", unsigned(copied < 0 ? 0 : copied), size);
        disablePromPins();
        return false;
    }
    disablePromPins();
    for (uint32_t i = 0; i < imageSize; ++i) {
        if (rom[i] != nvImage[i]) {
            std::printf("Error: EEPROM miscompared with file\n");
            firstDifference = int32_t(i);
            return true;
        }
    }
    // The new ROM's own length reaches past what was written: its tail is
    // not the file's.
    if (imageSize < size) {
        std::printf("Error: File size < EEPROM size %u\n", size);
        firstDifference = int32_t(imageSize);
    }
    return true;
}
