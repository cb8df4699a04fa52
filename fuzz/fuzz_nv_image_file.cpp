// Any file as the image to flash: loadImage, the PCI ID check (answered
// with y) and the board-variant check against a card of variant 1 must
// take what the bytes call for and stay inside the 64 KB buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_nv_support.h"

namespace {

using fuzz::check;

// The card: an NVIDIA BIOS with a maker block of variant 1 at 400h.
std::vector<uint8_t> cardRom() {
    // Only the first 500h bytes are given; the boot fills the rest of the part with FFh. The
    // length byte 80h declares 128 * 512 = 65,536 bytes.
    std::vector<uint8_t> rom(0x500, 0x00);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x80;
    // The variant is the byte 14 past the '$': 3 for "$KT", 1 for 11h, 9 for the name and 1 for
    // 03h put the closing 01h there, where the loop below also reads a file's variant.
    const char block[] = "$KT\x11KV5200FXB\x03\x01";
    std::memcpy(rom.data() + 0x400, block, sizeof block - 1);
    return rom;
}

uint8_t at(const uint8_t* data, size_t size, size_t n) { return n < size ? data[n] : 0xFF; }
// Little-endian; a word cut by the end of the file keeps its low byte and gets FFh as its high
// one.
uint16_t wordAt(const uint8_t* data, size_t size, size_t n) {
    return uint16_t(at(data, size, n) | at(data, size, n + 1) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InWorkFolder inWorkFolder;
    const std::vector<uint8_t> rom = cardRom();
    sim::Machine& machine = fuzz::bootNvMachine(rom.data(), rom.size(), "y");
    auto& console = fuzz::Console::instance();
    FILE* file = fuzz::fileHolding(data, size);
    const size_t held = size < kNvImageCapacity ? size : kNvImageCapacity;

    console.start();
    const bool ok = checkPciIds(3, file, nvAdapter.row);
    const std::string out = console.text();
    std::fclose(file);
    if (size == 0) {
        check(!ok && out == "ERROR! Error reading file into buffer.\n", "an empty file was loaded", out);
        return 0;
    }
    check(imageSize == held, "the image holds another length");
    check(std::memcmp(nvImage, data, held) == 0, "the image holds other bytes");
    const uint16_t p = wordAt(data, held, 0x18);
    const uint16_t vendor = wordAt(data, held, size_t(p) + 4), device = wordAt(data, held, size_t(p) + 6);
    if (vendor == 0x10DE && device == 0x0322) {
        check(ok && out == "ROM file and chip PCI Vendor, Device IDs match.\n", "matching IDs", out);
    } else {
        char expected[256];
        std::snprintf(expected, sizeof expected,
                      "WARNING: ROMfile PCI Vendor, Device ID (%04Xh,%04Xh), doesn't match\n"
                      "            chip PCI Vendor, Device ID (10DEh,0322h)\nContinue anyway? [y|n]\n",
                      vendor, device);
        check(ok && out == expected, "the PCI ID prompt", out);
    }

    uint8_t fileVariant = 0xFF;
    for (size_t m = 128; m <= 65521 && m + 3 <= held; ++m) {
        if (data[m] == '$' && data[m + 1] == 'K' && data[m + 2] == 'T') {
            fileVariant = at(data, held, m + 14);
            break;
        }
    }
    console.start();
    const bool fits = matchCardVariant(nvImage, imageSize);
    const std::string said = console.text();
    check(fits == (fileVariant == 1), "the board variant check decided otherwise", said);
    check(fits ? said.empty() : said == "\nThe VGA BIOS file does not match with VGA card!\n",
          "the board variant check's text", said);
    check(!fuzz::nvChipOf(machine).promPinsEnabled(), "the PROM pins were left on");
    return 0;
}
