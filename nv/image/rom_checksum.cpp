#include <cstdio>
#include <memory>
#include <new>

#include "image/bios_image.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/image/rom_image.h"

bool showChecksum() {
    if (!enablePromPins())
        return false;
    // The sum covers the image length the header gives, erased flash (FFh)
    // after it up to 64 KB; a header may declare more than 64 KB.
    const uint32_t declared = static_cast<uint32_t>(romByte(0x02)) * 512;
    const uint32_t count = declared > kMatchWindowSize ? declared : kMatchWindowSize;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[count]);
    if (!bytes) {
        disablePromPins();
        std::printf("Error: Cannot allocate memory for ROM image.\n");
        return false;
    }
    copyRomWindow(bytes.get(), 0, count);
    std::printf("\nROM Check Sum (fill unused with ffh) = %04X\n", fillChecksum(bytes.get(), count));
    disablePromPins();
    return true;
}
