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
#include <optional>

#include "core/input_file.h"
#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/flash/flash_mode.h"
#include "ati/flash/parallel_flash.h"
#include "ati/flash/parallel_program.h"
#include "ati/flash/rom_type.h"
#include "ati/flash/serial_flash.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "ati/commands/flash_parallel.h"
#include "ati/commands/hdcp_area.h"
#include "ati/image/match_image_file.h"
#include "hw/pci_bios.h"
#include "hw/progress_line.h"
#include "hw/signal_hold.h"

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

bool isPciExpress(uint8_t bus, uint8_t devfn) { return pciReadByte(bus, devfn, 0x58) == 0x10; }

// The last switch-off of the branch: on PCI Express the pass-through bit 1
// of 4Ch itself (the ordinary switch-off clears bit 2 there).
void endRomWriteAccess(uint8_t bus, uint8_t devfn, RegisterAperture regs) {
    if (isPciExpress(bus, devfn))
        writeRegByte(regs, 0x4C, uint8_t(readRegByte(regs, 0x4C) & 0xFD));
    else
        writeRegByte(regs, 0x30, uint8_t(readRegByte(regs, 0x30) & 0x7F));
}

// Reads the chosen image of the file into the buffer; the number of bytes read.
uint32_t readImage(FILE* file, const ImageMatch& match, uint8_t* buffer) {
    if (std::fseek(file, long(match.fileOffset), SEEK_SET) != 0) return 0;
    uint32_t wanted = match.declaredLength < kImageBufferSize ? match.declaredLength : kImageBufferSize;
    size_t got = std::fread(buffer, 1, wanted, file);
    return std::ferror(file) ? 0 : uint32_t(got);
}

}  // namespace

int flashSerialRom(int adapter, const char* fileName, int mode) {
    std::fflush(stdout);

    if (adapter < 0 || adapter >= AdapterTable.count) {
        std::printf("Adapter %d not found.\n", adapter);
        return kResultFailed;
    }
    const Adapter card = AdapterTable.entries[adapter];

    bool active = isActiveDisplay(card.bus, card.devfn);
    if (active && AdapterTable.count >= 2 && !runOptions.overrideChecks) {
        std::printf("Boot card! Cannot be flashed.\n");
        std::printf("Use '-f' to force flashing.\n");
        return kResultFailed;
    }
    // A card whose device ID matched only definitions for a parallel ROM has
    // no scripts and no device mask to check a file against.
    if (card.asicIndex >= atiConfig.asicCount) {
        std::printf("No ASIC is defined in vevederu.cfg for adapter %d.\n", adapter);
        return kResultFailed;
    }
    AsicDef& asic = atiConfig.asics[card.asicIndex];

    FILE* file = openBiosFile(fileName);
    if (file == nullptr) {
        std::printf("\"%s\" File open error.\n", fileName);
        return kResultFailed;
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kImageBufferSize]);
    if (!image) {
        std::printf("Memory allocation error\n");
        std::fclose(file);
        return kResultFailed;
    }
    std::memset(image.get(), 0xFF, kImageBufferSize);

    // Compared with the card being flashed, whichever adapter it is. A
    // serial card is left with no access set up.
    ImageMatch match = matchImageFile(file, adapter);
    if (match.result == 1) {
        std::printf("\nThe VGA BIOS file does not match with VGA card!\n");
        std::fclose(file);
        return kResultFailed;
    }
    uint32_t bytesRead = readImage(file, match, image.get());
    std::fclose(file);

    if (bytesRead == 0) {
        std::printf("Zero byte read\n");
        return kResultFailed;
    }
    uint32_t length = bytesRead;

    uint16_t pcirOffset = imageWord(image.get(), kImageBufferSize, 0x18);
    if (pcirOffset == 0) {
        std::printf("File read error.\n");
        return kResultFailed;
    }
    uint16_t fileDeviceId = imageWord(image.get(), kImageBufferSize, size_t(pcirOffset) + 6);
    std::printf("BIOS DeviceID = 0x%04X \nASIC DeviceID = 0x%04X\n", fileDeviceId, inspectedDeviceId);
    if (!deviceIdMatches(fileDeviceId, inspectedDeviceId, asic) && !runOptions.overrideChecks) {
        std::printf("\nASIC DeviceID does not match with BIOS file \"%s\" DeviceID!\n", fileName);
        std::printf("Use '-f' to force flashing.\n");
        return kResultFailed;
    }

    // The same image check as on a parallel ROM, so that a corrupt download
    // cannot brick a serial card either; here "-f" lets a file through that
    // a user must flash as it is.
    if (mode == kChecksumMode && !runOptions.overrideChecks) {
        int check = checkImage(image.get(), bytesRead);
        if (check != 0) {
            std::printf("%s\n", imageCheckMessage(check));
            return kResultFailed;
        }
    }

    RegisterAperture regs;
    RomWindow window;
    if (const char* message = SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupWrite)) {
        std::printf("%s.\n", message);
        return kResultFailed;
    }
    identifyChip(card.bus, card.devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor, ChipId.revMinor,
               ChipId.strap);
    setRomWriteAccess(card.bus, card.devfn, regs, true);
    unsigned romType = romTypeOf(regs);

    SerialIdentity identity = identifySerialFlash(regs, window, romType);
    // The part never came ready: the command ends here, and the program with
    // it, without touching the card any further.
    if (!identity.ok) return kResultNotIdle;
    romType = foldSerialRomType(identity.romType);

    bool hdcpChip = isHdcpChip(ChipId.deviceId);
    uint32_t partSize = serialRomSize(romType);
    WriteSize size = sizeWrite(length, partSize, hdcpChip);
    length = size.length;
    tracePrint("romid=%d len=%x size=%x\n", romType, length, partSize);

    if (size.tooLarge) {
        std::printf("File too large, can't write to HDCP area!\n");
        setRomWriteAccess(card.bus, card.devfn, regs, false);
        SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
        return kResultFailed;
    }
    if (partSize != 0 && contentPastPart(image.get(), bytesRead, partSize)) {
        std::printf("File too large.\n");
        setRomWriteAccess(card.bus, card.devfn, regs, false);
        SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
        return kResultFailed;
    }

    // From the first erase or program command until the part is
    // write-disabled, the card released and the outcome printed.
    std::optional<FlashSignalHold> hold;
    bool alreadyProgrammed = false;
    const char* writeResult = nullptr;
    const char* lockResult = nullptr;
    uint32_t verified = 0;
    uint32_t verifiedOf = length;  // the count the verify line names
    if (romType > kLastNonSerialType) {
        alreadyProgrammed = countEqualWindowBytes(window, image.get(), length) == length;
        if (!alreadyProgrammed) {
            // The erase takes the kept top of the part too: it goes back in
            // with the image.
            uint32_t programLength = length;
            if (hdcpChip && partSize != 0) {
                for (uint32_t i = length; i < partSize; ++i) image[i] = readWindow(window, i);
                programLength = partSize;
            }
            setRomWriteAccess(card.bus, card.devfn, regs, true);
            std::printf("Flash type = %s\n", romTypeNames[romType]);
            SerialProcedures procedures = serialProceduresFor(romType);
            hold.emplace();
            writeResult = procedures.program(regs, window, image.get(), programLength);
            lockResult = procedures.writeDisable(regs, window);
            serialFlashIdle(regs);
            setRomWriteAccess(card.bus, card.devfn, regs, false);
            uint32_t equal = verifyWindowBytes(window, image.get(), programLength);
            eraseProgressLine();
            verified = equal < length ? equal : length;
            // The BIOS verified but the kept area did not come back: the
            // failure is counted over the whole part.
            if (equal >= length && equal < programLength) {
                verified = equal;
                verifiedOf = programLength;
            }
        }
    }

    endRomWriteAccess(card.bus, card.devfn, regs);
    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
    image.reset();

    if (romType <= kLastNonSerialType) {
        std::printf("Serial flash not detected\n");
        return kResultNoSerialPart;
    }
    if (alreadyProgrammed) {
        std::printf("Flash type = %s\n", romTypeNames[romType]);
        std::printf("Rom already programmed.\n");
        return kResultAlreadyProgrammed;
    }
    if (writeResult != nullptr) {
        std::printf("Error: %s\n", writeResult);
        return kResultFailed;
    }
    if (lockResult != nullptr) {
        std::printf("Error: %s\n", lockResult);
        return kResultFailed;
    }
    if (verified != verifiedOf) {
        std::printf("Verify Error: %d of %d bytes verified\n", int(verified), int(verifiedOf));
        return kResultFailed;
    }
    if (hdcpChip)
        std::printf("%d of %d bytes verified (top 1k HDCP ROM area skipped)\n", int(verified), int(length));
    else
        std::printf("%d of %d bytes verified.\n", int(verified), int(length));
    if (hold) hold->flashVerified();
    return 0;
}
