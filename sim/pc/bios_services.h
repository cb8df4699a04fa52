// The PC BIOS PCI services of interrupt 1Ah (AH = B1h), version 2.10, over
// the machine's PCI bus:
//   B101h installation check (mechanism #1, last bus), B102h find device,
//   B103h find class code, B108h..B10Ah reads, B10Bh..B10Dh writes.
// Success: AH = 00h, carry clear. Failures: 81h unknown function, 83h bad
// vendor ID (FFFFh), 86h device not found, 87h bad register number (above
// FFh, or a word or double word register that is not aligned). A read or
// write of a slot without a device is made like any other and yields all
// ones with success, as real BIOSes do (they issue the configuration cycle
// without looking first). Registers not named as results are left alone.
#pragma once
#include "hw/platform.h"
#include "sim/pc/pci_bus.h"

namespace sim {

class PciBiosServices {
public:
    explicit PciBiosServices(PciBus& bus) : bus_(bus) {}
    // Returns true when a configuration write changed a stored bit.
    bool call(platform::Registers& regs);

private:
    PciBus& bus_;
};

}  // namespace sim
