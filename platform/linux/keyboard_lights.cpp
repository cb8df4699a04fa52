// The lock bits of BIOS byte 417h on the keyboard LEDs, brought in line at
// each keyboard poll as the BIOS does. The byte's bits 4, 5, 6 (Scroll, Num,
// Caps) are KDSETLED's bits 0, 1, 2. The LEDs stay the kernel's until the
// program first changes the byte, and go back to it when the program ends.
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr uint32_t kShiftByte = 0x417;
constexpr unsigned long kKeyboardShowsLocks = 0xFF;  // any bit above 2

bool taken = false;    // the program has driven the LEDs since the start
bool showing = false;  // and they show its value now
unsigned long shown = 0;

void setLeds(unsigned long value) {
    if (settings().setLeds) return settings().setLeds(value);
    // Refused on anything but a virtual console; then there are no LEDs to drive.
    int terminal = keyboardTerminal();
    if (terminal >= 0) ioctl(terminal, KDSETLED, value);
}

}  // namespace

void showKeyboardLights() {
    unsigned long locks = (platform::readByte(kShiftByte) >> 4) & 7;
    if (!taken && locks == 0) return;  // the byte's power-up value
    if (showing && locks == shown) return;
    setLeds(locks);
    taken = showing = true;
    shown = locks;
}

void revertKeyboardLights() {
    if (showing) setLeds(kKeyboardShowsLocks);
    showing = false;
}

void resetKeyboardLights() {
    revertKeyboardLights();
    taken = false;
    shown = 0;
}

}  // namespace linux_platform
