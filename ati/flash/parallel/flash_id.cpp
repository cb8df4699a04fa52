// JEDEC software identification of the parallel flash, through the line map,
// and the choice between the normal and the remapped wiring.
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/adapter/rom_type.h"
#include "hw/platform.h"
#include "hw/refresh_wait.h"

namespace {
constexpr uint16_t kR200DeviceId = 0x514C;
// The complemented wiring needs the part longer in and out of ID mode.
constexpr uint32_t kInvertedIdSettleMs = 10;
}  // namespace

uint8_t readChipByte(RomWindow window, uint32_t chipAddress) {
    return dataReadMap[readWindow(window, mappedOffset(chipAddress))];
}

uint16_t readFlashId(RomWindow window) {
    commandCycle(window, 0x5555, 0xAA);
    commandCycle(window, 0x2AAA, 0x55);
    commandCycle(window, 0x5555, 0x90);
    waitRefreshToggles(1);
    uint8_t maker = readChipByte(window, 0);
    uint8_t device = readChipByte(window, 1);
    commandCycle(window, 0x5555, 0xAA);
    commandCycle(window, 0x2AAA, 0x55);
    commandCycle(window, 0x5555, 0xF0);
    waitRefreshToggles(1);
    return uint16_t(device << 8 | maker);
}

// Inverted wiring: the addresses and values below are the complements of the
// JEDEC ones (AAh at 5555h arrives as 55h at AAAAh); reads come back as stored.
uint16_t readFlashIdInverted(RomWindow window) {
    commandCycle(window, 0xAAAA, 0x55);
    commandCycle(window, 0xD555, 0xAA);
    commandCycle(window, 0xAAAA, 0x6F);
    platform::delayMs(kInvertedIdSettleMs);
    uint8_t maker = readChipByte(window, 0xFFFF);
    uint8_t device = readChipByte(window, 0xFFFE);
    commandCycle(window, 0xAAAA, 0x55);
    commandCycle(window, 0xD555, 0xAA);
    commandCycle(window, 0xAAAA, 0x0F);
    platform::delayMs(kInvertedIdSettleMs);
    return uint16_t(device << 8 | maker);
}

bool isInvertedParallelRom(const ChipIdRecord& chip, unsigned romType) {
    return chip.deviceId == kR200DeviceId && chip.strap == 0 &&
           romTypeNames[romType & 0x0F] == kParallelName;
}

ParallelFlashId identifyParallelFlash(RomWindow window, const ChipIdRecord& chip, unsigned romType) {
    setRomLineMap(0);
    ParallelFlashId found{.inverted = isInvertedParallelRom(chip, romType)};
    uint16_t (*readId)(RomWindow) = found.inverted ? readFlashIdInverted : readFlashId;
    found.romId = readId(window);
    if (findRomSize(found.romId) == 0) {
        // An unknown answer may be the part seen through remapped lines.
        setRomLineMap(1);
        found.romId = readId(window);
    }
    return found;
}
