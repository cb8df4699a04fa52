// The flash operation: open the file, find the image in it, identify the
// EEPROM, check the image against chip and card, erase, program, compare
// with what was written, show the new version and CRC.
#include "nv/commands/flash_operation.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/input_file.h"
#include "hw/platform.h"
#include "hw/signal_hold.h"
#include "image/bios_file.h"
#include "image/bios_image.h"
#include "nv/feedback/beeps_lights.h"
#include "nv/eeprom/eeprom_erase.h"
#include "nv/eeprom/eeprom_identify.h"
#include "nv/eeprom/eeprom_program.h"
#include "nv/adapter/nv_adapter.h"
#include "nv/commands/nv_status.h"
#include "nv/commands/program_image.h"
#include "nv/image/rom_image.h"

namespace {

// The slot search of a container: the first image that fits the card, or
// the last one tried (each misfit has said so). False when every slot is
// empty: there is no image in the file.
bool chooseSlot(FILE* file, const uint8_t* header, uint32_t& imageOffset) {
    std::vector<uint8_t> window(kNvImageCapacity);
    bool tried = false;
    for (int slot = 0; slot < kContainerSlots; ++slot) {
        const uint32_t offset = containerSlotOffset(header, slot);
        if (offset == 0) continue;
        tried = true;
        imageOffset = offset;
        size_t read = 0;
        if (std::fseek(file, long(offset), SEEK_SET) == 0) read = std::fread(window.data(), 1, window.size(), file);
        if (!matchCardVariant(window.data(), uint32_t(read))) continue;
        if (findMakerBlock(window.data(), read) != kNoMakerBlock)
            std::printf("\nThe current BIOS version is the newest.\n");
        return true;
    }
    return tried;
}

[[noreturn]] void notABiosFile(OwnedFile& file) {
    std::printf("The file is not for Kestrova VGA BIOS !!!\n");
    std::fclose(file.release());
    std::fflush(stdout);
    platform::exitProgram(1);
}

// The image buffer holds 64 KB; a plain file longer than that must carry
// only erased bytes past it, or the ROM would end up with part of the file.
bool fileEndsWithinImage(FILE* file) {
    if (std::fseek(file, long(kNvImageCapacity), SEEK_SET) != 0) return false;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        if (c != 0xFF) return false;
    return !std::ferror(file);
}

int refuseBeforeErase() {
    failureBeeps();
    std::printf("\nFlash Update Failed.\n");
    return kNvFlashFailed;
}

// A serial type on a board without the serial ROM strap would get the
// parallel chip erase and then no write that reaches the part; a parallel
// type on a serial board would erase nothing and fail on its first byte.
bool typeFitsStrap(uint8_t type) {
    const bool serialType = isSerialProcedure(procedureOf(type));
    if (serialType == nvAdapter.serialRom) return true;
    std::fflush(stdout);
    std::fprintf(stderr, "tarnvel: the EEPROM answered as a %s part, but the board's straps say its ROM is %s: nothing written\n",
                 serialType ? "serial" : "parallel", nvAdapter.serialRom ? "serial" : "parallel");
    return false;
}

// From the erase on, the running light owns the lock keys; they are put back
// on every way out, after a failure as after success.
class RunningLight {
public:
    RunningLight() { keyboardLights(LightMode::Save); }
    ~RunningLight() { restore(); }
    RunningLight(const RunningLight&) = delete;
    RunningLight& operator=(const RunningLight&) = delete;
    void restore() {
        if (restored_) return;
        restored_ = true;
        keyboardLights(LightMode::Restore);
    }

private:
    bool restored_ = false;
};

// Opens the file and places it at the image: the start of a plain image,
// the chosen slot of a container. A file of neither kind ends the program.
int openImageFile(const char* name, OwnedFile& file, BiosFileKind& kind) {
    file.reset(openBiosFile(name));
    if (!file) {
        std::printf("Cannot open file: %s.\n", name);
        return kNvFileOpenFailed;
    }
    uint8_t header[kBiosFileHeaderSize] = {};
    const size_t headerRead = std::fread(header, 1, sizeof header, file.get());
    kind = biosFileKind(header, headerRead);
    uint32_t imageOffset = 0;
    if (kind == BiosFileKind::Neither) notABiosFile(file);
    if (kind == BiosFileKind::Container && !chooseSlot(file.get(), header, imageOffset)) notABiosFile(file);

    if (std::fseek(file.get(), long(imageOffset), SEEK_SET) != 0) {
        file.reset();
        std::printf("Cannot open file: %s.\n", name);
        return kNvFileOpenFailed;
    }
    std::printf("Opened %s successfully.\n", name);
    return kNvSuccess;
}

// The EEPROM identified and the image checked against chip, card and part;
// nothing has been written when this fails.
int checkBeforeErase(FILE* file, BiosFileKind kind) {
    std::printf("Checking for supported EEPROM...\n");
    if (!identifyEeprom()) {
        failureBeeps();
        std::printf("Error: accessing EEPROM\n");
        return kNvEepromFailed;
    }
    if (eepromType == 0) {
        failureBeeps();
        std::printf("ERROR: Supported EEPROM not found.\n");
        return kNvEepromUnknown;
    }
    if (!checkPciIds(eepromType, file, nvAdapter.row)) return kNvImageDeclined;
    if (!matchCardVariant(nvImage, imageSize)) return refuseBeforeErase();
    if (kind == BiosFileKind::Image && imageSize == kNvImageCapacity && !fileEndsWithinImage(file)) {
        std::printf("ERROR! The file holds data past the %u bytes that can be written ... Aborting.\n",
                    kNvImageCapacity);
        return refuseBeforeErase();
    }
    if (!procedureTakesLength(eepromType, imageSize)) return refuseBeforeErase();
    if (!typeFitsStrap(eepromType)) return refuseBeforeErase();
    return kNvSuccess;
}

// The erase, the programming and the comparison with what was written,
// under the running light.
int eraseProgramCompare(const char* name, FILE* file) {
    RunningLight light;
    if (!eraseEeprom(eepromType)) {
        failureBeeps();
        std::printf("\nEEPROM erase Failed.\n");
        return kNvEepromFailed;
    }
    std::printf("Writing Flash with file %s.\n", name);
    if (!programmingCycle(eepromType, file)) {
        failureBeeps();
        std::printf("\nFlash Update Failed.\n");
        return kNvFlashFailed;
    }
    std::printf("\nFlash Update Successful.\n");
    light.restore();

    std::printf("Comparing entire ROM.\n");
    int32_t firstDifference = -1;
    if (!compareRomWithImage(eepromType, firstDifference)) {
        failureBeeps();
        std::printf("ERROR: Comparing EEPROM with file.\n");
        return kNvEepromFailed;
    }
    if (firstDifference != -1) {
        std::printf("Error: Miscompare at offset %d\n", int(firstDifference));
        failureBeeps();
        return kNvMiscompare;
    }
    return kNvSuccess;
}

// The new ROM's version and CRC, and the file closed.
int finishFlash(const char* name, OwnedFile& file) {
    std::printf("Getting ROM version and checksum.\n");
    if (!showVersionAndCrc(eepromType)) {
        failureBeeps();
        return kNvEepromFailed;
    }
    if (std::fclose(file.release()) != 0) {
        fileBeeps();
        std::printf("ERROR: Closing file %s.\n", name);
        return kNvCloseFailed;
    }
    beep(10);
    return kNvSuccess;
}

}  // namespace

int flashOperation(const char* name) {
    printChipLine(nvAdapter.row);
    OwnedFile file;
    BiosFileKind kind = BiosFileKind::Neither;
    if (int status = openImageFile(name, file, kind); status != kNvSuccess) return status;
    if (int status = checkBeforeErase(file.get(), kind); status != kNvSuccess) return status;

    // From the first erase command until the operation ends: the erase, the
    // programming, the comparison, and the lights given back (held inside
    // the hold, the light goes first).
    FlashSignalHold hold;
    if (int status = eraseProgramCompare(name, file.get()); status != kNvSuccess) return status;
    hold.flashVerified();
    std::printf("Compared EEPROM with %s successfully, no miscompares.\n", name);
    return finishFlash(name, file);
}
