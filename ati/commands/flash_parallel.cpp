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
#include "ati/adapter/setup_access.h"
#include "ati/flash/flash_mode.h"
#include "ati/flash/parallel_flash.h"
#include "ati/commands/error_log.h"
#include "ati/commands/flash_bell.h"
#include "ati/image/match_image_file.h"

namespace {

constexpr size_t kLengthByte = 2;
constexpr size_t kPcirPointer = 0x18;
constexpr size_t kPcirDeviceId = 6;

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
int refuseLogged(ParallelFlashJob& job, const std::string& message, bool hint) {
    releaseCard(job);
    std::printf("\n%s", message.c_str());
    if (hint) std::printf("Use '-f' to force flashing.\n");
    writeErrorLog(message);
    return 1;
}

// The card's part number, from the declared length of its ROM.
PartNumberInfo readCardPartNumber(ParallelFlashJob& job) {
    uint32_t declared = uint32_t(readWindow(job.window, kLengthByte)) * 512;
    if (declared > job.romCopy.capacity) declared = job.romCopy.capacity;
    platform::readBlock(job.window, job.romCopy.bytes.get(), declared);
    bool found = false;
    PartNumberInfo card = partNumberOf(job.romCopy.bytes.get(), declared, found);
    if (found) std::printf("ROM BiosP/N  = %s\n", shown(card.partNumber).text);
    traceRevision(card);
    return card;
}

// Reads the chosen image into the image buffer; the number of bytes read.
uint32_t readImage(FILE* file, const ImageMatch& match, BiosImage& image) {
    uint32_t wanted = match.declaredLength < image.capacity ? match.declaredLength : image.capacity;
    size_t got = 0;
    if (std::fseek(file, long(match.fileOffset), SEEK_SET) == 0) got = std::fread(image.bytes.get(), 1, wanted, file);
    if (std::ferror(file)) got = 0;
    std::fclose(file);
    image.size = uint32_t(got);
    return image.size;
}

}  // namespace

const char* imageCheckMessage(int result) {
    switch (result) {
    case 1:
    case 2:
        return "55AA not found in rom file.\n";
    case 3:
        return "Length in ROM header = 0 in rom file\n";
    default:
        return "Rom file data checksum error.\n";
    }
}

void releaseCard(ParallelFlashJob& job) {
    if (job.regs != 0) setRomWriteAccess(job.bus, job.devfn, job.regs, false);
    SetupAccess(job.bus, job.devfn, *job.asic, job.regs, job.window, kSetupRelease);
}

int flashParallelRom(int adapter, const char* fileName, const char* restartText, int mode) {
    const Adapter card = AdapterTable.entries[adapter];
    ParallelFlashJob job;
    job.bus = card.bus;
    job.devfn = card.devfn;
    job.restartText = restartText;
    job.mode = mode;

    BiosImage imageCopy;
    if (!allocateImage(job.image, kFlashImageSize) || !allocateImage(imageCopy, kFlashImageSize) ||
        !allocateImage(job.romCopy, kFlashImageSize)) {
        std::printf("Memory allocation error\n");
        ringBell(restartText);
        return 1;
    }

    if (isActiveDisplay(card.bus, card.devfn) && AdapterTable.count >= 2 && !runOptions.overrideChecks) {
        std::printf("Boot card! Cannot be flashed.\n");
        std::printf("Use '-f' to force flashing.\n");
        return 1;
    }
    // Without a definition for its ROM kind there is no write-enable script
    // and no device mask to compare the file with: the card cannot be flashed.
    if (card.asicIndex >= atiConfig.asicCount) {
        std::printf("No ASIC is defined in vevederu.cfg for adapter %d.\n", adapter);
        ringBell(restartText);
        return 1;
    }
    job.asic = &atiConfig.asics[card.asicIndex];

    if (const char* message = SetupAccess(job.bus, job.devfn, *job.asic, job.regs, job.window, kSetupWrite)) {
        std::printf("%s.\n", message);
        return 3;
    }
    PartNumberInfo cardPart = readCardPartNumber(job);

    FILE* file = openBiosFile(fileName);
    if (file == nullptr) {
        releaseCard(job);
        std::string message = composeMessage("\"%s\" File open error.\n", fileName);
        std::printf("%s\n", message.c_str());
        ringBell(restartText);
        writeErrorLog(message);
        return 1;
    }

    // The test sets this card up again, for reading; its views replace ours.
    ImageMatch match = matchImageFile(file, adapter);
    job.regs = match.regs;
    job.window = match.window;
    if (match.result != 0) {
        std::printf("\nThe VGA BIOS file does not match with VGA card!\n");
        std::fclose(file);
        releaseCard(job);
        return 1;
    }
    if (job.regs == 0 || job.window == 0) {
        // The card no longer shows a parallel ROM: nothing to write to.
        std::fclose(file);
        releaseCard(job);
        std::printf("Rom mapping error.\n");
        return 1;
    }

    job.length = readImage(file, match, job.image);
    if (job.length == 0) {
        releaseCard(job);
        std::printf("File read error.\n");
        ringBell(restartText);
        return 1;
    }
    std::memcpy(imageCopy.bytes.get(), job.image.bytes.get(), job.length);
    imageCopy.size = job.length;

    uint16_t pcirOffset = imageWord(job.image.bytes.get(), job.length, kPcirPointer);
    if (pcirOffset == 0) {
        releaseCard(job);
        std::printf("File read error.\n");
        return 1;
    }
    uint16_t fileDeviceId = imageWord(job.image.bytes.get(), job.length, size_t(pcirOffset) + kPcirDeviceId);
    std::printf("   BIOS DeviceID = 0x%04X \n   ASIC DeviceID = 0x%04X\n", fileDeviceId, inspectedDeviceId);
    if (!deviceIdMatches(fileDeviceId, inspectedDeviceId, *job.asic) && !runOptions.overrideChecks) {
        return refuseLogged(
            job, composeMessage("Error: ASIC DeviceID does not match with BIOS file \"%s\" DeviceID!\n", fileName),
            false);
    }

    bool found = false;
    PartNumberInfo filePart = partNumberOf(imageCopy.bytes.get(), imageCopy.size, found);
    if (found) std::printf("   File BiosP/N = %s\n", shown(filePart.partNumber).text);
    if (!sameFamily(cardPart.partFamily, filePart.partFamily) && !runOptions.overrideChecks)
        return refuseLogged(job, "Error: BIOS P/N doesn't match.\n", true);

    traceRevision(filePart);
    if (int32_t(filePart.partRevision) < int32_t(cardPart.partRevision) && !runOptions.overrideChecks) {
        return refuseLogged(job,
                            composeMessage("Error: BIOS '%s' is older than BIOS '%s'.\n",
                                           shown(filePart.partNumber).text, shown(cardPart.partNumber).text),
                            true);
    }

    if (mode == kChecksumMode) {
        int check = checkImage(job.image.bytes.get(), job.length);
        if (check != 0) {
            releaseCard(job);
            const char* message = imageCheckMessage(check);
            std::printf("%s\n", message);
            ringBell(restartText);
            writeErrorLog(message);
            return 1;
        }
    }
    return writeParallelRom(job);
}
