// The program's port accesses. Configuration mechanism #1 is served from
// sysfs and the keyboard controller's reset command becomes the kernel's
// restart; everything else (61h, the PIT at 42h/43h, EBh, the card's I/O
// aperture) goes to the ports themselves.
#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace platform {

namespace {

namespace lp = linux_platform;

constexpr uint16_t kKeyboardControllerCommand = 0x64;
constexpr uint8_t kPulseResetLine = 0xFE;

}  // namespace

uint8_t inByte(uint16_t port) {
    if (lp::isConfigMechanismPort(port)) return uint8_t(lp::configMechanismIn(port, 1));
    return lp::ports().inByte(port);
}

uint16_t inWord(uint16_t port) {
    if (lp::isConfigMechanismPort(port)) return uint16_t(lp::configMechanismIn(port, 2));
    return lp::ports().inWord(port);
}

uint32_t inDword(uint16_t port) {
    if (lp::isConfigMechanismPort(port)) return lp::configMechanismIn(port, 4);
    return lp::ports().inDword(port);
}

void outByte(uint16_t port, uint8_t value) {
    if (lp::isConfigMechanismPort(port)) return lp::configMechanismOut(port, 1, value);
    if (port == kKeyboardControllerCommand && value == kPulseResetLine) return lp::restartMachine();
    lp::ports().outByte(port, value);
}

void outWord(uint16_t port, uint16_t value) {
    if (lp::isConfigMechanismPort(port)) return lp::configMechanismOut(port, 2, value);
    lp::ports().outWord(port, value);
}

void outDword(uint16_t port, uint32_t value) {
    if (lp::isConfigMechanismPort(port)) return lp::configMechanismOut(port, 4, value);
    lp::ports().outDword(port, value);
}

}  // namespace platform
