#include "nv/eeprom/eeprom_erase.h"

#include <cstdio>

#include "hw/refresh_wait.h"
#include "nv/feedback/beeps_lights.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_program.h"
#include "nv/eeprom/eeprom_program_steps.h"
#include "nv/adapter/nv_adapter.h"

namespace {

constexpr uint32_t kFifthOfSecondOfToggles = 13333;

// The chip erase is not polled: the longest erase of these parts (the
// AT49F, about 10 s) is waited out in ten rounds with a dot, a short beep
// and the running light, for a screen that may be blank.
bool parallelChipErase() {
    std::printf("\nThe screen will go *BLANK* for about 10 seconds during software EEPROM erase\n");
    beep(60);
    for (int i = 0; i < 3; ++i) waitOneSecond();
    if (!enablePromPins()) return false;
    parallelUnlock();
    writeRomByte(0x5555, 0x80);
    parallelUnlock();
    writeRomByte(0x5555, 0x10);
    for (int round = 0; round < 10; ++round) {
        for (int step = 0; step < 5; ++step) {
            keyboardLights(LightMode::Step);
            waitRefreshToggles(kFifthOfSecondOfToggles);
        }
        std::printf(".");
        std::fflush(stdout);
        beep(5);
    }
    disablePromPins();
    std::printf("\nSoftware EEPROM erase finished.\n");
    return true;
}

}  // namespace

bool eraseEeprom(uint8_t type) {
    const NvProcedure procedure = procedureOf(type);
    if (procedure == NvProcedure::None) return false;
    if (procedure == NvProcedure::ParallelPage) {
        std::printf("Software EEPROM erase unnecessary.\n");
        return true;
    }
    // The serial procedures erase the part themselves, once they hold the
    // lines; a board that reaches its ROM through the parallel window gets
    // the parallel chip erase whatever type it reported.
    if (nvAdapter.serialRom) return true;
    return parallelChipErase();
}
