// The program's records of both vendors as a start of the program leaves
// them: the options, the ATI configuration tables, adapter table, chip and
// access records, line maps, identification and lock-test results; the
// NVIDIA adapter, EEPROM type, image buffer, progress count and running
// light. In-process tests and the fuzz targets run the program many times
// in one process, each run from here.
#pragma once
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/config/ati_config.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "core/run_options.h"
#include "nv/feedback/beeps_lights.h"
#include "nv/eeprom/eeprom_identify.h"
#include "nv/adapter/nv_adapter.h"
#include "nv/feedback/progress_dots.h"
#include "nv/image/rom_image.h"

inline void resetProgramRecords() {
    // The tables the start of the ATI path allocates, kept for the process.
    static AsicDef asics[kMaxAsics];
    static RomDef roms[kMaxRoms];
    // Copied whole from tables never written: the fuzz targets reset them for every input.
    static const AsicDef freshAsics[kMaxAsics] = {};
    static const RomDef freshRoms[kMaxRoms] = {};
    runOptions = RunOptions{};

    std::copy(std::begin(freshAsics), std::end(freshAsics), asics);
    std::copy(std::begin(freshRoms), std::end(freshRoms), roms);
    atiConfig = AtiConfig{};
    atiConfig.asics = asics;
    atiConfig.roms = roms;
    AdapterTable = AdapterTableRecord{};
    ChipId = ChipIdRecord{};
    parallelRom = true;
    inspectedDeviceId = 0;
    AccessContext = AccessContextRecord{};
    std::memset(addrLowMap, 0, sizeof addrLowMap);
    std::memset(addrHighMap, 0, sizeof addrHighMap);
    std::memset(dataWriteMap, 0, sizeof dataWriteMap);
    std::memset(dataReadMap, 0, sizeof dataReadMap);
    romLineRemap = 0;

    nvAdapter = NvAdapter{};
    eepromType = 0;
    std::memset(nvImage, 0, sizeof nvImage);
    imageSize = 0;
    progressTicks = 0;
    resetKeyboardLights();
}
