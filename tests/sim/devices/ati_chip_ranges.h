// The ranges of the simulated ATI chip by the index a bus access carries:
// the I/O aperture, the register aperture and the expansion ROM.
#pragma once
#include "sim/chips/ati_chip.h"

namespace sim::testing {

constexpr int kIo = AtiChip::kIoBar;
constexpr int kRegs = AtiChip::kRegisterBar;
constexpr int kRom = CardDevice::kRom;

}  // namespace sim::testing
