// Placeholder until the ATI chip model lands.
#include "sim/devices/chip_config.h"
namespace sim {
std::unique_ptr<CardDevice> makeAtiChip(const AtiChipConfig&, VirtualClock&, std::function<void()>) {
    return std::make_unique<CardDevice>();
}
}  // namespace sim
