// "-v": the first adapter's model name and BIOS version, from the ROM's
// maker information block or, for BIOS builds without one, from the device
// ID and the build marks; then the BIOS sign-on message.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "core/printable_text.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/flash/rom_type.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "ati/commands/read_commands.h"

namespace {

// Board models whose BIOS has no maker block. Rows of one device ID with a
// mark are told apart by the mark found first in the build-mark window.
struct ModelRow {
    uint16_t deviceId;
    const char* mark;              // nullptr: the row needs no mark
    const char* modelLine;
    const char* versionLine;       // nullptr: from the build name
    const char* newerMark;         // found in the mark window: newerVersionLine instead
    const char* newerVersionLine;
};

constexpr ModelRow kModels[] = {
    {0x5046, nullptr, "VGA card Model name: TK32R\n", "\nBIOS version: 1.0\n", nullptr, nullptr},
    {0x5159, "4x16", "VGA card Model name: TM32RX\n", "\nBIOS version: 1.0\n", nullptr, nullptr},
    {0x5159, "8x16", "VGA card Model name: TM64RX\n", "\nBIOS version: 1.0\n", "$TM64RX", "\nBIOS version: 1.1\n"},
    {0x514C, nullptr, "VGA card Model name: TP64QN\n", nullptr, nullptr, nullptr},
};

// BIOS builds of the 514Ch board, by the build name in the mark window.
struct BuildName {
    const char* name;
    const char* versionLine;
};

constexpr BuildName kBuildNames[] = {
    {"lcemu1pn.002", "\nBIOS version: 0.1\n"},
    {"lcemu1pn.qd4", "\nBIOS version: F1\n"},
    {"lcemu1pn.qd5", "\nBIOS version: F2\n"},
    {"lcemu1pn.qd7", "\nBIOS version: F3\n"},
    {"lcemu1pn.qd8", "\nBIOS version: F4\n"},
    {"lcemu1pn.f01", "\nBIOS version: F5\n"},
};

constexpr int kMaxRows = 8;
constexpr size_t kModelName = 4;      // block offsets
constexpr size_t kModelNameTail = 32;
constexpr size_t kVersionLetter = 12;
constexpr size_t kVersionNumber = 13;
constexpr size_t kVersionSuffix = 189;
constexpr uint8_t kLongForm = 18;
constexpr uint8_t kSuffixForm = 22;
constexpr size_t kSignOn = 0x82;
constexpr size_t kSignOnEnd = 0x101;  // last byte of the message
// A maker block may start as late as 65,521 and reaches 190 bytes further.
constexpr uint32_t kModelReadSize = 65536 + 256;

// ROM texts reach the user's terminal: a crafted image must not be able to
// send it escape sequences.
void copyText(const uint8_t* rom, size_t size, size_t offset, size_t length, char* out) {
    for (size_t i = 0; i < length; ++i) out[i] = char(imageByte(rom, size, offset + i));
    out[length] = '\0';
    makePrintable(out);
}

char romChar(const uint8_t* rom, size_t size, size_t offset) { return printableChar(char(imageByte(rom, size, offset))); }

void printFromMakerBlock(const uint8_t* rom, size_t size, uint32_t block) {
    uint8_t length = imageByte(rom, size, block + 3);
    char model[17];
    copyText(rom, size, block + kModelName, 8, model);
    if (length >= kLongForm) copyText(rom, size, block + kModelNameTail, 8, model + 8);
    std::printf("\nVGA card Model name: %s\n", model);
    char letter = romChar(rom, size, block + kVersionLetter);
    int number = imageByte(rom, size, block + kVersionNumber);
    if (length >= kSuffixForm)
        std::printf("\nBIOS version: %c%d%c\n", letter, number, romChar(rom, size, block + kVersionSuffix));
    else
        std::printf("\nBIOS version: %c%d\n", letter, number);
}

const char* versionFromBuildName(const uint8_t* rom, size_t size) {
    const char* names[std::size(kBuildNames)];
    for (size_t i = 0; i < std::size(kBuildNames); ++i) names[i] = kBuildNames[i].name;
    uint32_t offset = 0;
    int found = findBuildMark(rom, size, names, int(std::size(kBuildNames)), offset);
    return found < 0 ? "\nBIOS version: UNKNOWN\n" : kBuildNames[found].versionLine;
}

void printModelRow(const uint8_t* rom, size_t size, const ModelRow& row) {
    std::printf("%s", row.modelLine);
    const char* version = row.versionLine;
    if (version == nullptr) version = versionFromBuildName(rom, size);
    uint32_t offset = 0;
    if (row.newerMark != nullptr && findBuildMark(rom, size, &row.newerMark, 1, offset) >= 0)
        version = row.newerVersionLine;
    std::printf("%s", version);
}

void printFromModelTable(const uint8_t* rom, size_t size, bool hasDeviceId, uint16_t deviceId) {
    const ModelRow* rows[kMaxRows];
    const char* marks[kMaxRows];
    int count = 0;
    for (const ModelRow& row : kModels) {
        if (hasDeviceId && row.deviceId == deviceId && count < kMaxRows) {
            marks[count] = row.mark;
            rows[count++] = &row;
        }
    }
    if (count == 0) {
        std::printf("VGA card Model name: UNKNOWN\n");
        std::printf("\nBIOS version: UNKNOWN\n");
        return;
    }
    if (rows[0]->mark == nullptr) {
        printModelRow(rom, size, *rows[0]);
        return;
    }
    // A build without any of its board's marks gets no lines at all.
    uint32_t offset = 0;
    int found = findBuildMark(rom, size, marks, count, offset);
    if (found >= 0) printModelRow(rom, size, *rows[found]);
}

void printSignOn(const uint8_t* rom, size_t size) {
    size_t skip = imageByte(rom, size, kSignOn) == ' ' ? 3 : 0;
    char text[kSignOnEnd - kSignOn + 2];
    copyText(rom, size, kSignOn + skip, kSignOnEnd + 1 - (kSignOn + skip), text);
    std::printf("\nSign On Message: %s", text);
}

}  // namespace

void modelCommand() {
    Linear regs = 0, window = 0;
    const Adapter* first = setUpFirstAdapterForReading(regs, window);
    if (first == nullptr) return;
    const Adapter& card = *first;
    AsicDef& asic = definitionOf(card);
    std::unique_ptr<uint8_t[]> rom(new (std::nothrow) uint8_t[kModelReadSize]);
    if (!rom) {
        SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
        std::printf("Memory allocation error\n");
        return;
    }
    copyRomWindow(window, rom.get(), kModelReadSize, isParallelRomType(romTypeOf(regs)));

    uint16_t deviceId = 0;
    bool hasDeviceId = findPciDeviceId(rom.get(), kModelReadSize, deviceId);
    uint32_t block = findMakerBlock(rom.get(), kModelReadSize);
    if (block != kNoMakerBlock)
        printFromMakerBlock(rom.get(), kModelReadSize, block);
    else
        printFromModelTable(rom.get(), kModelReadSize, hasDeviceId, deviceId);
    printSignOn(rom.get(), kModelReadSize);

    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
}
