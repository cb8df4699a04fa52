// The image to flash: loading it, and the two checks before anything is
// written (PCI IDs against the chip, board variant against the card).
#include <cstdio>
#include <memory>
#include <new>

#include "core/run_options.h"
#include "hw/platform.h"
#include "image/bios_image.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/adapter/nv_adapter.h"
#include "nv/image/rom_image.h"

uint8_t nvImage[kNvImageCapacity];
uint32_t imageSize = 0;

namespace {

constexpr uint32_t kMakerVariant = 14;

int readAnswerKey() {
    while (!platform::keyAvailable()) {
    }
    int key = platform::readKey();
    // An extended key reads as 0 first; its second code is the answer.
    if (key == 0)
        key = platform::readKey();
    return key;
}

}  // namespace

uint8_t makerBlockVariant(const uint8_t* bytes, uint32_t size) {
    const uint32_t m = findMakerBlock(bytes, size);
    return m == kNoMakerBlock ? kUnknownVariant : imageByte(bytes, size, m + kMakerVariant);
}

bool loadImage(uint8_t type, FILE* file) {
    if (type == 0)
        return false;
    if (imageSize != 0)
        return true;
    const size_t got = std::fread(nvImage, 1, kNvImageCapacity, file);
    if (got == 0 || std::ferror(file)) {
        std::printf("ERROR! Error reading file into buffer.\n");
        return false;
    }
    imageSize = static_cast<uint32_t>(got);
    return true;
}

bool checkPciIds(uint8_t type, FILE* file, int row) {
    if (!loadImage(type, file))
        return false;
    // The pointer is not checked for the "PCIR" signature; one that leads
    // past the image reads the IDs as FFFFh.
    const uint32_t pcir = imageWord(nvImage, imageSize, 0x18);
    const uint16_t vendor = imageWord(nvImage, imageSize, pcir + 4);
    const uint16_t device = imageWord(nvImage, imageSize, pcir + 6);
    const NvDeviceRow& chip = NvDeviceTable[row];
    if (vendor == chip.vendorId && device == chip.deviceId) {
        std::printf("ROM file and chip PCI Vendor, Device IDs match.\n");
        return true;
    }
    std::printf("WARNING: ROMfile PCI Vendor, Device ID (%04Xh,%04Xh), doesn't match\n", vendor, device);
    std::printf("            chip PCI Vendor, Device ID (%04Xh,%04Xh)\n", chip.vendorId, chip.deviceId);
    std::printf("Continue anyway? [y|n]");
    std::fflush(nullptr);
    const int key = readAnswerKey();
    std::printf("\n");
    return key == 'y' || key == 'Y';
}

bool matchCardVariant(const uint8_t* image, uint32_t size) {
    const uint8_t fileVariant = makerBlockVariant(image, size);
    std::unique_ptr<uint8_t[]> card(new (std::nothrow) uint8_t[kMatchWindowSize]);
    if (!card) {
        std::printf("Error: Cannot allocate memory for ROM image.\n");
        return false;
    }
    if (!enablePromPins())
        return false;
    copyRomWindow(card.get(), 0, kMatchWindowSize);
    const uint8_t cardVariant = makerBlockVariant(card.get(), kMatchWindowSize);
    disablePromPins();
    if (fileVariant == cardVariant || runOptions.forcedFlash || cardVariant == kUnknownVariant)
        return true;
    std::printf("\nThe VGA BIOS file does not match with VGA card!\n");
    return false;
}
