// The board-match test. The variant of the file's image (maker block byte,
// or derived from the device ID and build marks) must equal the variant in
// the maker block of the card's own ROM; a card whose ROM has no block fits
// every image. In a container the first image that fits is chosen.
#include "ati/image/match_image_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/adapter/rom_type.h"
#include "image/bios_file.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "hw/platform.h"

namespace {
constexpr size_t kMakerVariant = 14;

[[noreturn]] void endProgram() {
    std::fflush(stdout);
    platform::exitProgram(1);
}

// 64 KB of the file from `offset`; what lies past the end of the file reads
// as FFh.
void readFileWindow(FILE* file, uint32_t offset, uint8_t* window) {
    std::memset(window, 0xFF, kMatchWindowSize);
    if (std::fseek(file, long(offset), SEEK_SET) != 0) return;
    // A short read is the file's end: the rest of the window stays FFh.
    if (std::fread(window, 1, kMatchWindowSize, file) < kMatchWindowSize) return;
}

uint32_t declaredLengthOf(const uint8_t* window) { return uint32_t(window[2]) * 512; }

// The first maker block of the card's ROM, searched while the ROM is read in
// growing pieces: the block lies near the start, and on a serial ROM every
// byte read is a frame on the serial bus, so the ROM is read only about as
// far as the block's variant byte.
uint32_t findCardMakerBlock(RomWindow window, uint8_t* cardRom, bool parallel) {
    constexpr uint32_t kFirstPiece = 1024;
    uint32_t copied = 0;
    for (uint32_t wanted = kFirstPiece;; wanted = std::min(2 * wanted, kMatchWindowSize)) {
        copyRomWindow(window.at(copied), cardRom + copied, wanted - copied, parallel);
        copied = wanted;
        // A hit stays the first hit as more is read: only a start whose bytes
        // were not all read yet can still become one, and it lies after it.
        uint32_t block = findMakerBlock(cardRom, copied);
        if (block != kNoMakerBlock && block + kMakerVariant < copied) return block;
        if (copied == kMatchWindowSize) return block;
    }
}

// The card's variant, read from its ROM after a fresh scan and a read-mode
// set-up of this very card (whatever was set up before is released). False
// when the rebuilt table no longer holds the adapter.
bool readCardVariant(int adapter, uint8_t* cardRom, ImageMatch& match, uint8_t& variant) {
    scanAdapters();
    match.regs = RegisterAperture{};
    match.window = RomWindow{};
    if (adapter < 0 || adapter >= AdapterTable.count) return false;
    const Adapter& card = AdapterTable.entries[adapter];
    AsicDef& asic = definitionOf(card);
    RegisterAperture regs;
    RomWindow window;
    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
    // The set-up prepares a serial ROM controller by the kind the scan left,
    // which is the last card's; this card's own kind is wanted.
    parallelRom = isParallelRomType(readRomType(card.bus, card.devfn));
    if (const char* message = SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRead)) {
        std::printf("%s.\n", message);
        endProgram();
    }
    uint32_t block = findCardMakerBlock(window, cardRom, isParallelRomType(romTypeOf(regs)));
    variant = block == kNoMakerBlock ? kUnknownVariant : cardRom[block + kMakerVariant];
    if (probeRomKind(card.bus, card.devfn) == 0) {
        SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
    } else {
        match.regs = regs;
        match.window = window;
    }
    return true;
}

int compareVariants(const uint8_t* fileWindow, int adapter, uint8_t* cardRom, ImageMatch& match) {
    uint8_t card = kUnknownVariant;
    if (!readCardVariant(adapter, cardRom, match, card)) return 1;
    uint8_t file = boardVariantOf(fileWindow, kMatchWindowSize);
    if (runOptions.forcedFlash || card == kUnknownVariant) return 0;
    return card != file ? 1 : 0;
}
}  // namespace

ImageMatch matchImageFile(FILE* file, int adapter) {
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kMatchWindowSize]);
    std::unique_ptr<uint8_t[]> cardRom(new (std::nothrow) uint8_t[kMatchWindowSize]);
    if (!window || !cardRom) {
        std::printf("Memory allocation error\n");
        std::fclose(file);
        endProgram();
    }

    uint8_t header[kBiosFileHeaderSize] = {};
    std::rewind(file);
    size_t got = std::fread(header, 1, kBiosFileHeaderSize, file);
    const BiosFileKind kind = biosFileKind(header, got);
    ImageMatch match;

    if (kind == BiosFileKind::Image) {
        readFileWindow(file, 0, window.get());
        match.declaredLength = declaredLengthOf(window.get());
        match.result = compareVariants(window.get(), adapter, cardRom.get(), match);
        return match;
    }

    if (kind == BiosFileKind::Container) {
        for (int slot = 0; slot < kContainerSlots; ++slot) {
            uint32_t offset = containerSlotOffset(header, slot);
            if (offset == 0) continue;
            match.fileOffset = offset;
            readFileWindow(file, offset, window.get());
            match.declaredLength = declaredLengthOf(window.get());
            match.result = compareVariants(window.get(), adapter, cardRom.get(), match);
            if (match.result == 0) {
                if (findMakerBlock(window.get(), kMatchWindowSize) != kNoMakerBlock)
                    std::printf("\nThe current BIOS version is the newest.\n");
                return match;
            }
        }
        return match;
    }

    std::printf("The file is not for Kestrova VGA BIOS !!!\n");
    std::fclose(file);
    endProgram();
}

bool deviceIdMatches(uint16_t fileDeviceId, uint16_t cardDeviceId, const AsicDef& asic) {
    return (fileDeviceId & asic.deviceMask) == (cardDeviceId & asic.deviceMask);
}
