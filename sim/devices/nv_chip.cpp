// Placeholder until the NVIDIA chip model lands.
#include "sim/devices/chip_config.h"
namespace sim {
std::unique_ptr<CardDevice> makeNvChip(const NvChipConfig&, VirtualClock&, std::function<void()>) {
    return std::make_unique<CardDevice>();
}
}  // namespace sim
