// The line map: boards that wire the ROM's address and data lines to the chip
// in another order need every command cycle translated, so that the flash
// sees the JEDEC address and value on its own pins. Image bytes need none:
// whatever the wiring, a byte written at an offset reads back there.
#include "ati/flash/parallel/parallel_flash.h"

namespace {

// Entry j: the chip data line on bus data bit j.
constexpr uint8_t kRemappedData[8] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x08};
// Entry k: the chip address line on window address bit k.
constexpr uint16_t kRemappedAddress[16] = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                           0x0080, 0x1000, 0x4000, 0x2000, 0x0001, 0x0100,
                                           0x8000, 0x0400, 0x0800, 0x0200};

uint16_t windowBitsFor(uint32_t chipBits) {
    uint16_t window = 0;
    for (int k = 0; k < 16; ++k)
        if ((chipBits & kRemappedAddress[k]) != 0) window |= uint16_t(1u << k);
    return window;
}
}  // namespace

uint16_t addrLowMap[256];
uint16_t addrHighMap[256];
uint8_t dataWriteMap[256];
uint8_t dataReadMap[256];
int romLineRemap = 0;

namespace {
// romLineRemap starts at 0, so the tables start as the identity map.
struct IdentityAtStart {
    IdentityAtStart() { setRomLineMap(0); }
} identityAtStart;
}  // namespace

void setRomLineMap(int remap) {
    for (unsigned i = 0; i < 256; ++i) {
        if (remap == 0) {
            addrLowMap[i] = uint16_t(i);
            addrHighMap[i] = uint16_t(i << 8);
            dataWriteMap[i] = uint8_t(i);
            dataReadMap[i] = uint8_t(i);
            continue;
        }
        uint8_t busByte = 0, chipByte = 0;
        for (int j = 0; j < 8; ++j) {
            if ((i & kRemappedData[j]) != 0) busByte |= uint8_t(1u << j);
            if ((i & (1u << j)) != 0) chipByte |= kRemappedData[j];
        }
        dataWriteMap[i] = busByte;
        dataReadMap[i] = chipByte;
        addrLowMap[i] = windowBitsFor(i);
        addrHighMap[i] = windowBitsFor(i << 8);
    }
    romLineRemap = remap;
}

uint32_t mappedOffset(uint32_t chipAddress) {
    return (chipAddress & 0xFFFF0000u) | addrHighMap[(chipAddress >> 8) & 0xFF] |
           addrLowMap[chipAddress & 0xFF];
}

void commandCycle(RomWindow window, uint32_t chipAddress, uint8_t value) {
    writeWindow(window, mappedOffset(chipAddress), dataWriteMap[value]);
}
