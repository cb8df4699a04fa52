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
#include "ati/adapter/rom_type.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "ati/commands/read_commands.h"

namespace {

// Board models whose BIOS has no maker block. Rows of one device ID with a
// mark are told apart by the mark found first in the build-mark window.
struct ModelRow {
    uint16_t deviceId;
    const char* mark;           // nullptr: the row needs no mark
    const char* model;
    const char* version;        // nullptr: from the build name
    const char* newerMark;      // found in the mark window: newerVersion instead
    const char* newerVersion;
};

constexpr ModelRow kModels[] = {
    {0x5046, nullptr, "TK32R", "1.0", nullptr, nullptr},
    {0x5159, "4x16", "TM32RX", "1.0", nullptr, nullptr},
    {0x5159, "8x16", "TM64RX", "1.0", "$TM64RX", "1.1"},
    {0x514C, nullptr, "TP64QN", nullptr, nullptr, nullptr},
};

// BIOS builds of the 514Ch board, by the build name in the mark window.
struct BuildName {
    const char* name;
    const char* version;
};

constexpr BuildName kBuildNames[] = {
    {"lcemu1pn.002", "0.1"},
    {"lcemu1pn.qd4", "F1"},
    {"lcemu1pn.qd5", "F2"},
    {"lcemu1pn.qd7", "F3"},
    {"lcemu1pn.qd8", "F4"},
    {"lcemu1pn.f01", "F5"},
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

void fromMakerBlock(const uint8_t* rom, size_t size, uint32_t block, ModelText& text) {
    uint8_t length = imageByte(rom, size, block + 3);
    char model[17];
    copyText(rom, size, block + kModelName, 8, model);
    if (length >= kLongForm) copyText(rom, size, block + kModelNameTail, 8, model + 8);
    text.modelName = model;
    text.fromMakerBlock = true;
    char version[8];
    char letter = romChar(rom, size, block + kVersionLetter);
    int number = imageByte(rom, size, block + kVersionNumber);
    if (length >= kSuffixForm)
        std::snprintf(version, sizeof version, "%c%d%c", letter, number, romChar(rom, size, block + kVersionSuffix));
    else
        std::snprintf(version, sizeof version, "%c%d", letter, number);
    text.version = version;
}

const char* versionFromBuildName(const uint8_t* rom, size_t size) {
    const char* names[std::size(kBuildNames)];
    for (size_t i = 0; i < std::size(kBuildNames); ++i) names[i] = kBuildNames[i].name;
    uint32_t offset = 0;
    int found = findBuildMark(rom, size, names, int(std::size(kBuildNames)), offset);
    return found < 0 ? "UNKNOWN" : kBuildNames[found].version;
}

void fromModelRow(const uint8_t* rom, size_t size, const ModelRow& row, ModelText& text) {
    text.modelName = row.model;
    const char* version = row.version;
    if (version == nullptr) version = versionFromBuildName(rom, size);
    uint32_t offset = 0;
    if (row.newerMark != nullptr && findBuildMark(rom, size, &row.newerMark, 1, offset) >= 0)
        version = row.newerVersion;
    text.version = version;
}

void fromModelTable(const uint8_t* rom, size_t size, bool hasDeviceId, uint16_t deviceId, ModelText& text) {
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
        text.modelName = "UNKNOWN";
        text.version = "UNKNOWN";
        return;
    }
    if (rows[0]->mark == nullptr) {
        fromModelRow(rom, size, *rows[0], text);
        return;
    }
    // A build without any of its board's marks gets no lines at all.
    uint32_t offset = 0;
    int found = findBuildMark(rom, size, marks, count, offset);
    if (found >= 0) fromModelRow(rom, size, *rows[found], text);
}

std::string signOnOf(const uint8_t* rom, size_t size) {
    size_t skip = imageByte(rom, size, kSignOn) == ' ' ? 3 : 0;
    char text[kSignOnEnd - kSignOn + 2];
    copyText(rom, size, kSignOn + skip, kSignOnEnd + 1 - (kSignOn + skip), text);
    return text;
}

}  // namespace

ModelText modelTextOf(const uint8_t* rom, size_t size) {
    ModelText text;
    uint16_t deviceId = 0;
    bool hasDeviceId = findPciDeviceId(rom, size, deviceId);
    uint32_t block = findMakerBlock(rom, size);
    if (block != kNoMakerBlock)
        fromMakerBlock(rom, size, block, text);
    else
        fromModelTable(rom, size, hasDeviceId, deviceId, text);
    text.signOn = signOnOf(rom, size);
    return text;
}

void modelCommand() {
    RegisterAperture regs;
    RomWindow window;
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

    const ModelText text = modelTextOf(rom.get(), kModelReadSize);
    if (text.modelName) {
        if (text.fromMakerBlock) std::printf("\n");
        std::printf("VGA card Model name: %s\n", text.modelName->c_str());
    }
    if (text.version) std::printf("\nBIOS version: %s\n", text.version->c_str());
    std::printf("\nSign On Message: %s", text.signOn.c_str());

    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
}
