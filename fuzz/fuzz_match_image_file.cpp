// The board-match test on any file: a single image, a "$KT0" container with
// slot offsets anywhere (past the end of the file too), or neither. The card
// holds a valid ROM with a maker block of variant 1. The test must choose as
// the file's bytes call for, print only its texts, end the program (status
// 1) for a file of neither kind, and never write the card's ROM.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/bios_image.h"
#include "ati/image/match_image_file.h"
#include "fuzz/fuzz_support.h"
#include "tools/bios_image_builder.h"

namespace {

constexpr uint8_t kCardVariant = 1;
constexpr char kNotForKestrova[] = "The file is not for Kestrova VGA BIOS !!!\n";
constexpr char kNewest[] = "\nThe current BIOS version is the newest.\n";

const biosimage::Bytes& cardRom() {
    static const biosimage::Bytes rom = biosimage::build({.maker = biosimage::MakerBlock{.variant = kCardVariant}});
    return rom;
}

// 64 KB of the file from offset, FFh past its end (in a buffer kept for the process).
const std::vector<uint8_t>& windowAt(const uint8_t* data, size_t size, uint64_t offset) {
    static std::vector<uint8_t> window(kMatchWindowSize);
    std::fill(window.begin(), window.end(), uint8_t{0xFF});
    if (offset < size) std::memcpy(window.data(), data + offset, std::min<uint64_t>(window.size(), size - offset));
    return window;
}

uint32_t slotOf(const uint8_t* data, size_t size, int slot) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        size_t at = 4 + 4 * size_t(slot) + size_t(k);
        value |= uint32_t(at < size ? data[at] : 0) << (8 * k);
    }
    return value;
}

// What the test must give for the file, worked out from its bytes.
struct Expected {
    ImageMatch match;
    std::string console;
};

Expected expectedFor(const uint8_t* data, size_t size) {
    Expected e;
    if (size >= 2 && data[0] == 0x55 && data[1] == 0xAA) {
        const std::vector<uint8_t>& window = windowAt(data, size, 0);
        e.match.declaredLength = uint32_t(window[2]) * 512;
        e.match.result = boardVariantOf(window.data(), window.size()) != kCardVariant ? 1 : 0;
        return e;
    }
    for (int slot = 0; slot < 8; ++slot) {
        uint32_t offset = slotOf(data, size, slot);
        if (offset == 0) continue;
        const std::vector<uint8_t>& window = windowAt(data, size, offset);
        e.match.fileOffset = offset;
        e.match.declaredLength = uint32_t(window[2]) * 512;
        e.match.result = boardVariantOf(window.data(), window.size()) != kCardVariant ? 1 : 0;
        if (e.match.result == 0) {
            if (findMakerBlock(window.data(), window.size()) != kNoMakerBlock) e.console = kNewest;
            break;
        }
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InWorkFolder inWorkFolder;
    fuzz::resetProgram();
    sim::Machine& machine = fuzz::bootMachine(fuzz::kParallelCard, cardRom().data(), cardRom().size());
    fuzz::loadConfig(fuzz::kAtiConfig);
    static std::vector<uint8_t> romBefore;
    romBefore.assign(fuzz::romOf(machine).begin(), fuzz::romOf(machine).end());
    std::FILE* file = fuzz::fileHolding(data, size);

    fuzz::Console::instance().start();
    ImageMatch match;
    int status = -1;
    try {
        match = matchImageFile(file, 0);
    } catch (const sim::ProgramExit& end) {
        status = end.status;  // the test closed the file before it ended the program
        file = nullptr;
    }
    std::string console = fuzz::Console::instance().text();
    if (file != nullptr) std::fclose(file);

    fuzz::check(fuzz::romOf(machine) == romBefore, "the board-match test changed the card's ROM");
    bool single = size >= 2 && data[0] == 0x55 && data[1] == 0xAA;
    bool container = !single && size >= 4 && std::memcmp(data, "$KT0", 4) == 0;
    if (!single && !container) {
        fuzz::check(status == 1, "a file of neither kind did not end the program with status 1");
        fuzz::check(console == kNotForKestrova, "a file of neither kind printed another text", console);
        return 0;
    }
    fuzz::check(status == -1, "an image file or container ended the program", console);
    Expected e = expectedFor(data, size);
    fuzz::check(match.result == 0 || match.result == 1, "a match result other than 0 or 1");
    fuzz::check(match.result == e.match.result, "the match result is not what the variants call for", console);
    fuzz::check(match.fileOffset == e.match.fileOffset, "another image was chosen than the first that fits");
    fuzz::check(match.declaredLength == e.match.declaredLength, "the declared length is not the chosen image's");
    fuzz::check(console == e.console, "the console text differs", console);
    // Once compared, a parallel card stays set up for reading, with its views
    // handed back; a container of empty slots compares nothing.
    bool compared = single;
    for (int slot = 0; slot < 8; ++slot) compared = compared || slotOf(data, size, slot) != 0;
    if (compared)
        fuzz::check(match.regs != 0 && match.window != 0 && AccessContext.activeMode == kSetupRead,
                    "the parallel card was not left set up for reading");
    return 0;
}
