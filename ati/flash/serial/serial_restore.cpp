// Putting back the content of a serial part that took the lock test's
// writes: the test leaves such a part holding the complement of its BIOS
// ANDed into it, so the whole part is erased and programmed again.
#include <cstdio>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/rom_type.h"
#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"

namespace {

uint32_t countEqualLeadingBytes(RomWindow window, const uint8_t* expected, uint32_t length) {
    int32_t k = firstWindowDifference(window, 0, expected, length);
    return k < 0 ? length : uint32_t(k);
}

}  // namespace

bool restoreSerialRom(RegisterAperture regs, RomWindow window, const uint8_t* original, uint32_t length,
                      unsigned romType) {
    serialFlashIdle(regs);
    if (firstWindowDifference(window, 0, original, length) < 0) return true;

    // A part still busy here makes the program procedure's own waits report it.
    romType = identifySerialFlash(regs, window, romType).romType;
    romType = foldSerialRomType(romType);
    uint32_t size = serialRomSize(romType);
    if (size == 0 || size > length) size = length;

    SerialProcedures procedures = serialProceduresFor(romType);
    const char* written = procedures.program(regs, window, original, size);
    const char* disabled = procedures.writeDisable(regs, window);
    serialFlashIdle(regs);
    if (written != nullptr || disabled != nullptr) {
        std::printf("Error: %s\n", written != nullptr ? written : disabled);
        return false;
    }
    uint32_t verified = countEqualLeadingBytes(window, original, size);
    if (verified != size) {
        std::printf("Verify Error: %d of %d bytes verified\n", int(verified), int(size));
        return false;
    }
    return true;
}
