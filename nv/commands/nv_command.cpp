// The NVIDIA path's command processor: its own command line, the chip
// search, then model and version, save, checksum and flash in that order.
#include "nv/commands/nv_command.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/file_replacement.h"
#include "nv/feedback/beeps_lights.h"
#include "nv/eeprom/eeprom_identify.h"
#include "nv/commands/flash_operation.h"
#include "nv/adapter/nv_adapter.h"
#include "nv/commands/nv_request.h"
#include "nv/commands/nv_status.h"
#include "nv/image/rom_image.h"

namespace {

void printUsage() {
    std::printf("\nExample of use: TARNVEL -p BIOS.ROM\n");
    std::printf(" -p <filename>  Flash the ROM using <filename>, then do compare and checksum.\n");
    std::printf(" -s <filename>  Read ROM and save to <filename>.\n");
    std::printf(" -v            Display VGA card model name and BIOS version.\n");
    std::printf(" -c            Display ROM check sum.\n");
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

int versionOperation() {
    if (showModelAndVersion())
        return kNvSuccess;
    failureBeeps();
    std::printf("Error: accessing EEPROM\n");
    return kNvEepromFailed;
}

int saveOperation(const std::string& name) {
    printChipLine(nvAdapter.row);
    FileReplacement file;
    if (!openReplacement(file, name.c_str())) {
        fileBeeps();
        std::printf("Cannot open file: %s.\n", name.c_str());
        return kNvFileOpenFailed;
    }
    std::printf("Opened %s successfully.\n", name.c_str());
    std::printf("Checking for supported EEPROM...\n");
    if (!identifyEeprom()) {
        abandonReplacement(file);
        failureBeeps();
        std::printf("Error: accessing EEPROM\n");
        return kNvEepromFailed;
    }
    if (eepromType == 0) {
        abandonReplacement(file);
        failureBeeps();
        std::printf("ERROR: Supported EEPROM not found.\n");
        return kNvEepromUnknown;
    }
    if (!saveRom(eepromType, file.file)) {
        abandonReplacement(file);
        failureBeeps();
        std::printf("ERROR: Reading EEPROM to file.\n");
        return kNvEepromFailed;
    }
    if (!commitReplacement(file)) {
        fileBeeps();
        std::printf("ERROR: Closing image file.\n");
        return kNvCloseFailed;
    }
    std::printf("Successfully created %s.\n", name.c_str());
    return kNvSuccess;
}

int checksumOperation() {
    if (showChecksum())
        return kNvSuccess;
    failureBeeps();
    std::printf("Error: accessing EEPROM\n");
    return kNvEepromFailed;
}

}  // namespace

int nvCommand(int argc, char** argv) {
    const NvRequest request = parseNvCommandLine(argc, argv);
    if (argc <= 1 || request.helpRequested) {
        printUsage();
        return -1;
    }
    const std::string saveName = chosenSaveName(request);
    const std::string flashName = chosenFlashName(request);
    // The save runs first and would destroy the file about to be flashed.
    if (request.wantSave && request.wantFlash && sameFile(saveName, flashName)) {
        fileBeeps();
        std::printf("Cannot save to %s: it is the file to flash.\n", saveName.c_str());
        return kNvFileOpenFailed;
    }

    std::printf("The attached monitor may flicker\n");
    std::printf("as the PROM pins are enabled and disabled!\n");
    std::printf("\n");
    if (!findNvAdapter()) {
        fileBeeps();
        return kNvNoChip;
    }
    if (request.wantVersion)
        if (int status = versionOperation(); status != 0)
            return status;
    if (request.wantSave)
        if (int status = saveOperation(saveName); status != 0)
            return status;
    if (request.wantChecksum)
        if (int status = checksumOperation(); status != 0)
            return status;
    if (request.wantFlash)
        return flashOperation(flashName.c_str());
    return kNvSuccess;
}
