// "-s": saves the card's ROM to a file, leaving out the HDCP area of the
// chips that keep one in the top 1 KB.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/file_replacement.h"
#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/adapter/rom_type.h"
#include "ati/image/card_rom.h"
#include "ati/adapter/hdcp_area.h"
#include "ati/commands/read_commands.h"

namespace {
constexpr uint32_t kSaveBufferSize = 131072;
constexpr unsigned long kMaxSizeKb = 128;

// A size text is kilobytes in decimal digits and nothing else: "abc", "0x10"
// or the next switch would read as 0 and save an empty file.
bool isDecimalNumber(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    return true;
}

uint32_t requestedSize(const char* sizeText, RomWindow window) {
    if (sizeText == nullptr) return uint32_t(readWindow(window, 2)) * 512;
    unsigned long kilobytes = std::strtoul(sizeText, nullptr, 10);
    if (kilobytes > kMaxSizeKb) kilobytes = kMaxSizeKb;
    return uint32_t(kilobytes * 1024);
}

// A length byte of 0 is a damaged or erased ROM, exactly the card whose
// backup matters: it is saved whole, as large as its serial part, or the
// whole window when the part's size is unknown.
uint32_t wholeRomSize(unsigned romType) {
    uint32_t partSize = serialRomSize(romType);  // 0 for a parallel ROM
    return partSize != 0 ? partSize : kSaveBufferSize;
}

// Written to a temporary file renamed over the old one only when every write,
// the flush and the close succeeded: a failed save keeps the old backup.
bool writeSavedRom(const char* fileName, const uint8_t* bytes, uint32_t size) {
    FileReplacement file;
    if (!openReplacement(file, fileName)) {
        std::printf("\"%s\" File open error.\n", fileName);
        return false;
    }
    if (std::fwrite(bytes, 1, size, file.file) < size) {
        abandonReplacement(file);
        std::printf("File write error.\n");
        return false;
    }
    if (!commitReplacement(file)) {
        std::printf("File write error.\n");
        return false;
    }
    return true;
}

// The HDCP area is the top 1 KB of the part: of a parallel ROM (taken as
// 64 KB) or of a serial part of the size its ROM type gives.
uint32_t sizeWithoutHdcpArea(uint32_t size, unsigned romType) {
    if (romTypeNames[romType] == kParallelName && size > kHdcpLimit64K) return kHdcpLimit64K;
    uint32_t partSize = serialRomSize(romType);
    if (partSize == 0x20000 && size > kHdcpLimit128K) return kHdcpLimit128K;
    if (partSize == 0x10000 && size > kHdcpLimit64K) return kHdcpLimit64K;
    return size;
}
}  // namespace

int saveCommand(const char* adapterText, const char* fileName, const char* sizeText) {
    if (fileName == nullptr || adapterText == nullptr || !std::isdigit(static_cast<unsigned char>(adapterText[0]))) {
        std::printf("Format : tarnvel -s <filename> [kbytes]\n");
        return 1;
    }
    if (sizeText != nullptr && !isDecimalNumber(sizeText)) {
        std::printf("Size \"%s\" is not a decimal number of kbytes.\n", sizeText);
        return 1;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kSaveBufferSize]);
    if (!buffer) {
        std::printf("Memory allocation error\n");
        return 1;
    }

    int count = scanAdapters();
    int adapter = std::atoi(adapterText);
    if (adapter < 0 || adapter >= count) {
        std::printf("Adapter %d not found.\n", adapter);
        return 1;
    }
    const Adapter& card = AdapterTable.entries[adapter];
    AsicDef& asic = definitionOf(card);
    RegisterAperture regs;
    RomWindow window;
    if (const char* message = SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRead)) {
        std::printf("%s.\n", message);
        return 1;
    }

    uint32_t size = requestedSize(sizeText, window);
    setRomWriteAccess(card.bus, card.devfn, regs, true);
    unsigned romType = romTypeOf(regs);
    if (sizeText == nullptr && size == 0) size = wholeRomSize(romType);
    identifyChip(card.bus, card.devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor, ChipId.revMinor,
               ChipId.strap);
    if (isHdcpChip(ChipId.deviceId)) size = sizeWithoutHdcpArea(size, romType);

    copyRomWindow(window, buffer.get(), size, isParallelRomType(romType));
    uint16_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum = uint16_t(sum + buffer[i]);
    std::printf("File '%s':\n", fileName);
    std::printf("     Size = %d Bytes      Checksum = 0x%04X\n", int(size), sum);

    // The card is left as it was before the file is touched, so a file error
    // needs no clean-up on the card.
    setRomWriteAccess(card.bus, card.devfn, regs, false);
    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);

    return writeSavedRom(fileName, buffer.get(), size) ? 0 : 1;
}
