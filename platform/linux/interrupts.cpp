// Software interrupts: each goes to the service that stands in for the BIOS
// or the DPMI host.
#include "platform/linux/services.h"

namespace platform {

void intCall(uint8_t n, Registers& regs) {
    switch (n) {
    case 0x1A:
        // Only the PCI BIOS functions; the clock functions are not served.
        if (((regs.eax >> 8) & 0xFF) == 0xB1) linux_platform::pciBiosService(regs);
        else regs.carry = true;
        return;
    case 0x10:
        if (linux_platform::videoVectorIsRestart()) return linux_platform::restartMachine();
        return linux_platform::videoService(regs);
    case 0x31:
        return linux_platform::dpmiService(regs);
    default:
        regs.carry = true;
        return;
    }
}

}  // namespace platform
