// The card's model name and BIOS version from the maker information block,
// and the sign-on message and NVIDIA source version from the BIOS itself.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/printable_text.h"
#include "image/bios_image.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/image/rom_image.h"

namespace {

// The searches look at the first 64 KB, where the image lies; the fields
// they lead to may lie past it on a 128 KB part (a maker block near the end
// of the first 64 KB, an old-layout text across 10000h) and are read from
// the whole window, as far as the operations read it (128 KB).
constexpr uint32_t kSearched = kMatchWindowSize;

constexpr uint32_t kVersionSearchFirst = 128;
constexpr uint32_t kVersionSearchEnd = 0x7F00;
constexpr uint32_t kPcirSearchEnd = 0x400;

struct SearchedWindow {
    const uint8_t* bytes;  // the first `copied` bytes of the window
    uint32_t copied;       // at least kSearched
    uint32_t size;         // of the window
    uint8_t (*beyond)(uint32_t offset);  // the window's bytes past the copy
    uint8_t at(uint32_t offset) const {
        if (offset < copied) return bytes[offset];
        return offset < size && beyond != nullptr ? beyond(offset) : 0;
    }
};

// Up to `limit` bytes of text from `offset`, ending at the first NUL or at
// the end of the window, made printable.
void copyText(const SearchedWindow& rom, uint32_t offset, uint32_t limit, char* text) {
    uint32_t n = 0;
    while (n < limit && offset + n < rom.size && rom.at(offset + n) != 0) {
        text[n] = static_cast<char>(rom.at(offset + n));
        ++n;
    }
    text[n] = '\0';
    makePrintable(text);
}

// Start of the first `text` at offsets first..end-1 of the searched part, or -1.
long findText(const SearchedWindow& rom, uint32_t first, uint32_t end, const char* text) {
    return findTextBetween(rom.bytes, kSearched, first, end, text);
}

void copyField(const SearchedWindow& rom, uint32_t offset, uint32_t count, char* field) {
    for (uint32_t i = 0; i < count; ++i) field[i] = static_cast<char>(rom.at(offset + i));
}

void fromMakerBlock(const SearchedWindow& rom, NvModelText& text) {
    const uint32_t m = findMakerBlock(rom.bytes, kSearched);
    const uint8_t length = m == kNoMakerBlock ? 0 : rom.at(m + 3);
    // A block whose fields would run past the window is taken as no block.
    const uint32_t end = length > 21 ? m + 190 : length > 17 ? m + 40 : m + 14;
    if (m == kNoMakerBlock || end > rom.size) {
        text.modelName = "UNKNOWN";
        text.version = "UNKNOWN";
        return;
    }
    char name[17] = {};
    copyField(rom, m + 4, 8, name);
    if (length > 17)
        copyField(rom, m + 32, 8, name + 8);
    makePrintable(name);
    text.modelName = name;
    char version[8];
    const char letter = printableChar(static_cast<char>(rom.at(m + 12)));
    const int number = rom.at(m + 13);
    if (length > 21)
        std::snprintf(version, sizeof version, "%c%d%c", letter, number,
                      printableChar(static_cast<char>(rom.at(m + 189))));
    else
        std::snprintf(version, sizeof version, "%c%d", letter, number);
    text.version = version;
}

void fromNewLayout(const SearchedWindow& rom, uint32_t version, NvModelText& text) {
    char signOn[31] = {};
    const long pcir = findText(rom, 0, kPcirSearchEnd, "PCIR");
    if (pcir >= 0)
        copyText(rom, static_cast<uint32_t>(pcir) + 24, 30, signOn);
    text.signOn = signOn;
    char source[14] = {};
    copyText(rom, version + 8, 13, source);
    text.newLayout = true;
    text.sourceVersion = source;
}

void fromOldLayout(const SearchedWindow& rom, NvModelText& text) {
    uint32_t p = rom.at(0x90) | static_cast<uint32_t>(rom.at(0x91)) << 8;
    if (p > 0x200)
        p = static_cast<uint32_t>(rom.at(0x89)) * 256 + rom.at(0x8A);
    const uint32_t b = p;
    if (rom.at(p) == 0x20)
        p += 3;
    char signOn[129] = {};
    copyText(rom, p, 128, signOn);
    text.signOn = signOn;
    // The second text follows the first NUL found from b+81; without one
    // the line stays empty.
    char second[256] = {};
    for (uint32_t i = b + 81; i < b + 336 && i < rom.size; ++i) {
        if (rom.at(i) == 0) {
            copyText(rom, i + 1, 255, second);
            break;
        }
    }
    text.secondText = second;
}

NvModelText modelTextOf(const SearchedWindow& rom) {
    NvModelText text;
    fromMakerBlock(rom, text);
    // The digit 8 bytes after "Version" tells the BIOS layout; a ROM
    // without the text is read in the old layout.
    const long version = findText(rom, kVersionSearchFirst, kVersionSearchEnd, "Version");
    if (version >= 0 && rom.at(static_cast<uint32_t>(version) + 8) >= '4')
        fromNewLayout(rom, static_cast<uint32_t>(version), text);
    else
        fromOldLayout(rom, text);
    return text;
}

}  // namespace

NvModelText nvModelTextOf(const uint8_t* window) {
    return modelTextOf(SearchedWindow{window, kNvRomWindowSize, kNvRomWindowSize, nullptr});
}

bool showModelAndVersion() {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kSearched]);
    if (!bytes) {
        std::printf("Error: Cannot allocate memory for ROM image.\n");
        return false;
    }
    if (!enablePromPins())
        return false;
    copyRomWindow(bytes.get(), 0, kSearched);
    // The pins stay on while the fields past the copy are read.
    const NvModelText text = modelTextOf(SearchedWindow{bytes.get(), kSearched, kNvRomWindowSize, romByte});
    std::printf("\nVGA card Model name: %s\n", text.modelName.c_str());
    std::printf("\nBIOS version: %s\n", text.version.c_str());
    std::printf("\nSign On Message: %s", text.signOn.c_str());
    if (text.newLayout)
        std::printf("\n\nNvidia source BIOS version %s\n", text.sourceVersion.c_str());
    else
        std::printf("\n                 %s\n", text.secondText.c_str());
    disablePromPins();
    return true;
}
