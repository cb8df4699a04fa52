// The real-mode vector of interrupt 10h is pointed at the reset entry
// FFFF:0000, so raising it resets the PC; the keyboard controller's reset
// line is the fallback.
#include "ati/commands/restart_machine.h"

#include <cstdio>

#include "hw/platform.h"

namespace {
constexpr uint32_t kSetRealModeVector = 0x0201;
constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint16_t kKeyboardController = 0x64;
constexpr uint8_t kPulseResetLine = 0xFE;
// A reset through the keyboard controller takes effect within microseconds.
constexpr uint32_t kResetGraceMs = 1000;
}  // namespace

void restartMachine() {
    std::fflush(stdout);
    platform::Registers vector;
    vector.eax = kSetRealModeVector;
    vector.ebx = kVideoInterrupt;
    vector.ecx = 0xFFFF;
    vector.edx = 0x0000;
    platform::intCall(0x31, vector);

    platform::Registers zero;
    platform::intCall(kVideoInterrupt, zero);

    platform::outByte(kKeyboardController, kPulseResetLine);
    platform::delayMs(kResetGraceMs);
    // Still running: nothing reset the machine. End rather than run on, and
    // not with success, since the restart asked for did not happen.
    platform::exitProgram(1);
}
