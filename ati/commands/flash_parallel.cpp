// The flash command on a parallel ROM, up to the write: the boot card, the
// card's access, and the file compared with the card (board variant, PCI
// device ID, BIOS part number and revision, the image's own checksum).
// Nothing is written to the card before all of these have passed.
#include "ati/commands/flash_parallel.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/input_file.h"
#include "core/printable_text.h"
#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/commands/error_log.h"
#include "ati/commands/card_access.h"
#include "ati/commands/flash_bell.h"
#include "ati/commands/flash_checks.h"
#include "ati/commands/flash_parallel_write.h"
#include "ati/commands/restart_machine.h"
#include "ati/image/match_image_file.h"

namespace {

constexpr size_t kLengthByte = 2;

struct PartNumberInfo {
    char partNumber[kPartNumberSize] = {};
    char partFamily[kPartFamilySize] = {};
    uint32_t partRevision = 0;
};

// The part number found in `size` bytes, with its family and revision.
PartNumberInfo partNumberOf(const uint8_t* bytes, size_t size, bool& found) {
    PartNumberInfo info;
    found = findPartNumber(bytes, size, info.partNumber);
    partFamily(info.partNumber, info.partFamily);
    info.partRevision = partRevision(info.partNumber);
    return info;
}

// Part numbers come from the card's ROM and from the file: shown with their
// control characters as '.', compared as they are.
struct ShownText {
    char text[kPartNumberSize];
};

ShownText shown(const char* partNumber) {
    ShownText shown;
    std::snprintf(shown.text, sizeof shown.text, "%s", partNumber);
    makePrintable(shown.text);
    return shown;
}

void traceRevision(const PartNumberInfo& info) {
    char digits[kPartNumberSize];
    revisionDigits(info.partNumber, digits);
    tracePrint("%s %ld\n", shown(digits).text, long(info.partRevision));
}

bool sameFamily(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
        if (*a == '\0') return true;
    }
}

// A refusal the batch scripts read back from error.log: "\n" and the
// message on the console, then the hint when -f would lift it.
int refuseLogged(const std::string& message, bool hint) {
    std::printf("\n%s", message.c_str());
    if (hint) std::printf("Use '-f' to force flashing.\n");
    writeErrorLog(message);
    return 1;
}

// The card's part number, from the declared length of its ROM.
PartNumberInfo readCardPartNumber(ParallelFlashJob& job) {
    const RomWindow window = job.access.window;
    uint32_t declared = uint32_t(readWindow(window, kLengthByte)) * 512;
    if (declared > job.romCopy.capacity) declared = job.romCopy.capacity;
    platform::readBlock(window, job.romCopy.bytes.get(), declared);
    bool found = false;
    PartNumberInfo card = partNumberOf(job.romCopy.bytes.get(), declared, found);
    if (found) std::printf("ROM BiosP/N  = %s\n", shown(card.partNumber).text);
    traceRevision(card);
    return card;
}

// Opens the file, has the board match choose its image and reads that into
// the image buffer; 0, or the result of a refusal.
int loadImage(ParallelFlashJob& job, const char* fileName, int adapter) {
    OwnedFile file(openBiosFile(fileName));
    if (!file) {
        std::string message = composeMessage("\"%s\" File open error.\n", fileName);
        std::printf("%s\n", message.c_str());
        ringBell(job.restartText);
        writeErrorLog(message);
        return 1;
    }
    // The test sets this card up again, for reading; its views replace ours.
    ImageMatch match = matchImageFile(file.get(), adapter);
    job.access.adoptViews(match.regs, match.window);
    if (match.result != 0) {
        std::printf("\nThe VGA BIOS file does not match with VGA card!\n");
        return 1;
    }
    if (match.regs == 0 || match.window == 0) {
        // The card no longer shows a parallel ROM: nothing to write to.
        std::printf("Rom mapping error.\n");
        return 1;
    }
    job.length = readChosenImage(file.get(), match, job.image.bytes.get(), job.image.capacity);
    job.image.size = job.length;
    if (job.length == 0) {
        std::printf("File read error.\n");
        ringBell(job.restartText);
        return 1;
    }
    return 0;
}

// The file's part number against the card's: the same family, and no older
// revision, unless -f is given.
int checkPartNumber(const PartNumberInfo& cardPart, const BiosImage& imageCopy) {
    bool found = false;
    PartNumberInfo filePart = partNumberOf(imageCopy.bytes.get(), imageCopy.size, found);
    if (found) std::printf("   File BiosP/N = %s\n", shown(filePart.partNumber).text);
    if (!sameFamily(cardPart.partFamily, filePart.partFamily) && !runOptions.overrideChecks)
        return refuseLogged("Error: BIOS P/N doesn't match.\n", true);

    traceRevision(filePart);
    if (int32_t(filePart.partRevision) < int32_t(cardPart.partRevision) && !runOptions.overrideChecks) {
        return refuseLogged(composeMessage("Error: BIOS '%s' is older than BIOS '%s'.\n",
                                           shown(filePart.partNumber).text, shown(cardPart.partNumber).text),
                            true);
    }
    return 0;
}

// The image read against the card: device ID, part number, and in "-p" the
// image's own checksum; 0, or the result of a refusal.
int checkImageAgainstCard(ParallelFlashJob& job, const PartNumberInfo& cardPart, BiosImage& imageCopy,
                          const char* fileName) {
    std::memcpy(imageCopy.bytes.get(), job.image.bytes.get(), job.length);
    imageCopy.size = job.length;

    switch (checkDeviceId(job.image.bytes.get(), job.length, job.access.asic, "   ")) {
    case DeviceIdCheck::NoPciData:
        return 1;
    case DeviceIdCheck::Refused:
        return refuseLogged(
            composeMessage("Error: ASIC DeviceID does not match with BIOS file \"%s\" DeviceID!\n", fileName), false);
    case DeviceIdCheck::Passed:
        break;
    }
    if (int refused = checkPartNumber(cardPart, imageCopy); refused != 0) return refused;

    if (job.mode == kChecksumMode) {
        int check = checkImage(job.image.bytes.get(), job.length);
        if (check != 0) {
            const char* message = imageCheckMessage(check);
            std::printf("%s\n", message);
            ringBell(job.restartText);
            writeErrorLog(message);
            return 1;
        }
    }
    return 0;
}

// From the buffers to the write; the card's access is released on every way
// out, and a signal hold taken by the write ends after that.
int checkAndWrite(int adapter, const char* fileName, const char* restartText, int mode) {
    const Adapter card = AdapterTable.entries[adapter];
    BiosImage image, imageCopy, romCopy;
    if (!allocateImage(image, kFlashImageSize) || !allocateImage(imageCopy, kFlashImageSize) ||
        !allocateImage(romCopy, kFlashImageSize)) {
        std::printf("Memory allocation error\n");
        ringBell(restartText);
        return 1;
    }
    if (refuseBootCard(card)) return 1;
    AsicDef* asic = definitionOf(card, adapter);
    if (asic == nullptr) {
        ringBell(restartText);
        return 1;
    }

    CardAccess access(card.bus, card.devfn, *asic);
    if (access.failure() != nullptr) {
        std::printf("%s.\n", access.failure());
        return 3;
    }
    ParallelFlashJob job{.access = access, .restartText = restartText, .mode = mode, .image = std::move(image),
                         .romCopy = std::move(romCopy)};
    PartNumberInfo cardPart = readCardPartNumber(job);
    if (int refused = loadImage(job, fileName, adapter); refused != 0) return refused;
    if (int refused = checkImageAgainstCard(job, cardPart, imageCopy, fileName); refused != 0) return refused;
    return writeParallelRom(job);
}

}  // namespace

int flashParallelRom(int adapter, const char* fileName, const char* restartText, int mode) {
    int result = checkAndWrite(adapter, fileName, restartText, mode);
    if ((result == 0 || result == 2) && isRestartText(restartText)) restartMachine();
    return result;
}
