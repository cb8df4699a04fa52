// The flash command's branch for a serial (SPI) ROM behind the graphics
// chip's serial ROM controller: checks the file against the card, identifies
// the part, sizes the write, programs it with the procedure of its type,
// write-disables it and verifies every byte.
//
// On the HDCP chips the top 1 KB of the part holds the card's HDCP keys.
// The BIOS is written 1 KB short of the part, but every procedure that
// erases wipes the whole part, so the keys are read first and written back
// with the image (the whole part is programmed) and verified with it.
#include "ati/commands/flash_serial.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/input_file.h"
#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "ati/adapter/rom_type.h"
#include "ati/flash/serial/serial_flash.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "ati/commands/card_access.h"
#include "ati/commands/flash_checks.h"
#include "ati/adapter/hdcp_area.h"
#include "ati/image/match_image_file.h"
#include "hw/progress_line.h"

namespace {

constexpr uint32_t kImageBufferSize = 131072;
constexpr int kResultFailed = 1;
constexpr int kResultAlreadyProgrammed = 2;
constexpr int kResultNoSerialPart = 3;
constexpr int kResultNotIdle = 81;
constexpr unsigned kLastNonSerialType = 4;  // 0..4: no serial part answered

// The write length L for the part size of the ROM type. On the HDCP chips an
// image that reaches into the top 1 KB of the part is too large.
struct WriteSize {
    uint32_t length;
    bool tooLarge;
};

WriteSize sizeWrite(uint32_t length, uint32_t partSize, bool hdcpChip) {
    if (partSize == 0) return {length, false};
    if (!hdcpChip) return {partSize, false};
    uint32_t limit = partSize - kHdcpArea;
    return {limit, length > limit};
}

// The part holds `partSize` bytes: an image whose bytes past it are not all
// FFh padding would lose them.
bool contentPastPart(const uint8_t* image, uint32_t length, uint32_t partSize) {
    for (uint32_t i = partSize; i < length; ++i)
        if (image[i] != 0xFF) return true;
    return false;
}

// The image the board match chose, in a buffer of FFh; false after a refusal.
bool loadImage(int adapter, const char* fileName, std::unique_ptr<uint8_t[]>& image, uint32_t& bytesRead) {
    OwnedFile file(openBiosFile(fileName));
    if (!file) {
        std::printf("\"%s\" File open error.\n", fileName);
        return false;
    }
    image.reset(new (std::nothrow) uint8_t[kImageBufferSize]);
    if (!image) {
        std::printf("Memory allocation error\n");
        return false;
    }
    std::memset(image.get(), 0xFF, kImageBufferSize);

    // Compared with the card being flashed, whichever adapter it is. A
    // serial card is left with no access set up.
    ImageMatch match = matchImageFile(file.get(), adapter);
    if (match.result == 1) {
        std::printf("\nThe VGA BIOS file does not match with VGA card!\n");
        return false;
    }
    bytesRead = readChosenImage(file.get(), match, image.get(), kImageBufferSize);
    if (bytesRead == 0) {
        std::printf("Zero byte read\n");
        return false;
    }
    return true;
}

// The image against the card: its device ID and, in "-p", its own checksum.
bool checkImageAgainstCard(const uint8_t* image, uint32_t bytesRead, const AsicDef& asic, const char* fileName,
                           int mode) {
    switch (checkDeviceId(image, bytesRead, asic, "")) {
    case DeviceIdCheck::NoPciData:
        return false;
    case DeviceIdCheck::Refused:
        std::printf("\nASIC DeviceID does not match with BIOS file \"%s\" DeviceID!\n", fileName);
        std::printf("Use '-f' to force flashing.\n");
        return false;
    case DeviceIdCheck::Passed:
        break;
    }
    // The same image check as on a parallel ROM, so that a corrupt download
    // cannot brick a serial card either; here "-f" lets a file through that
    // a user must flash as it is.
    if (mode == kChecksumMode && !runOptions.overrideChecks) {
        int check = checkImage(image, bytesRead);
        if (check != 0) {
            std::printf("%s\n", imageCheckMessage(check));
            return false;
        }
    }
    return true;
}

// The write, from the identified part to the verify.
struct SerialWrite {
    unsigned romType = 0;
    bool hdcpChip = false;
    uint32_t partSize = 0;
    uint32_t length = 0;      // L
    bool alreadyProgrammed = false;
    const char* writeResult = nullptr;
    const char* lockResult = nullptr;
    uint32_t verified = 0;
    uint32_t verifiedOf = 0;  // the count the verify line names
};

// L for the part; false after the refusal of an image that does not fit.
bool sizeSerialWrite(SerialWrite& w, const uint8_t* image, uint32_t bytesRead) {
    WriteSize size = sizeWrite(bytesRead, w.partSize, w.hdcpChip);
    w.length = size.length;
    w.verifiedOf = w.length;
    tracePrint("romid=%d len=%x size=%x\n", w.romType, w.length, w.partSize);
    if (size.tooLarge) {
        std::printf("File too large, can't write to HDCP area!\n");
        return false;
    }
    if (w.partSize != 0 && contentPastPart(image, bytesRead, w.partSize)) {
        std::printf("File too large.\n");
        return false;
    }
    return true;
}

// Programs and write-disables the part unless it already holds the image,
// then verifies. The signal hold starts with the first program command.
void programPart(CardAccess& access, SerialWrite& w, uint8_t* image) {
    const RegisterAperture regs = access.regs;
    const RomWindow window = access.window;
    w.alreadyProgrammed = countEqualWindowBytes(window, image, w.length) == w.length;
    if (w.alreadyProgrammed) return;
    // The erase takes the kept top of the part too: it goes back in with the
    // image.
    uint32_t programLength = w.length;
    if (w.hdcpChip && w.partSize != 0) {
        for (uint32_t i = w.length; i < w.partSize; ++i) image[i] = readWindow(window, i);
        programLength = w.partSize;
    }
    access.allowRomWrites(true);
    std::printf("Flash type = %s\n", romTypeNames[w.romType]);
    SerialProcedures procedures = serialProceduresFor(w.romType);
    access.holdSignals();
    w.writeResult = procedures.program(regs, window, image, programLength);
    w.lockResult = procedures.writeDisable(regs, window);
    serialFlashIdle(regs);
    access.allowRomWrites(false);
    uint32_t equal = verifyWindowBytes(window, image, programLength);
    eraseProgressLine();
    w.verified = equal < w.length ? equal : w.length;
    // The BIOS verified but the kept area did not come back: the failure is
    // counted over the whole part.
    if (equal >= w.length && equal < programLength) {
        w.verified = equal;
        w.verifiedOf = programLength;
    }
}

// The outcome on the console, after the card's release; the result.
int reportSerialWrite(CardAccess& access, const SerialWrite& w) {
    if (w.romType <= kLastNonSerialType) {
        std::printf("Serial flash not detected\n");
        return kResultNoSerialPart;
    }
    if (w.alreadyProgrammed) {
        std::printf("Flash type = %s\n", romTypeNames[w.romType]);
        std::printf("Rom already programmed.\n");
        return kResultAlreadyProgrammed;
    }
    const char* failed = w.writeResult != nullptr ? w.writeResult : w.lockResult;
    if (failed != nullptr) {
        std::printf("Error: %s\n", failed);
        return kResultFailed;
    }
    if (w.verified != w.verifiedOf) {
        std::printf("Verify Error: %d of %d bytes verified\n", int(w.verified), int(w.verifiedOf));
        return kResultFailed;
    }
    if (w.hdcpChip)
        std::printf("%d of %d bytes verified (top 1k HDCP ROM area skipped)\n", int(w.verified), int(w.length));
    else
        std::printf("%d of %d bytes verified.\n", int(w.verified), int(w.length));
    access.flashVerified();
    return 0;
}

// From the card's set-up on: the part identified, sized, programmed and
// verified; the card released before the outcome is printed.
int writeSerialRom(CardAccess& access, uint8_t* image, uint32_t bytesRead) {
    identifyChip(access.bus, access.devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor, ChipId.revMinor,
               ChipId.strap);
    access.allowRomWrites(true);
    SerialIdentity identity = identifySerialFlash(access.regs, access.window, romTypeOf(access.regs));
    if (!identity.ok) {
        // The part never came ready: the command ends here, and the program
        // with it, without touching the card any further.
        access.leaveAsIs();
        return kResultNotIdle;
    }
    SerialWrite w;
    w.romType = foldSerialRomType(identity.romType);
    w.hdcpChip = isHdcpChip(ChipId.deviceId);
    w.partSize = serialRomSize(w.romType);
    if (!sizeSerialWrite(w, image, bytesRead)) return kResultFailed;

    if (w.romType > kLastNonSerialType) programPart(access, w, image);
    access.releaseClearingPassThrough();
    return reportSerialWrite(access, w);
}

}  // namespace

int flashSerialRom(int adapter, const char* fileName, int mode) {
    std::fflush(stdout);
    if (adapter < 0 || adapter >= AdapterTable.count) {
        std::printf("Adapter %d not found.\n", adapter);
        return kResultFailed;
    }
    const Adapter card = AdapterTable.entries[adapter];
    if (refuseBootCard(card)) return kResultFailed;
    AsicDef* asic = definitionOf(card, adapter);
    if (asic == nullptr) return kResultFailed;

    std::unique_ptr<uint8_t[]> image;
    uint32_t bytesRead = 0;
    if (!loadImage(adapter, fileName, image, bytesRead)) return kResultFailed;
    if (!checkImageAgainstCard(image.get(), bytesRead, *asic, fileName, mode)) return kResultFailed;

    CardAccess access(card.bus, card.devfn, *asic);
    if (access.failure() != nullptr) {
        std::printf("%s.\n", access.failure());
        return kResultFailed;
    }
    return writeSerialRom(access, image.get(), bytesRead);
}
