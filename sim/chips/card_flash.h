// Fitting the flash part machine.toml names onto a card: the catalogue's
// defaults resolved, the faults translated from window offsets to the part's
// own addresses.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/flash/clock.h"
#include "sim/chips/chip_config.h"
#include "sim/flash/flash_part.h"
#include "sim/flash/catalogue.h"

namespace sim {

// Maps a ROM window offset to the chip address the part sees.
using WindowToChip = std::function<uint32_t(uint32_t)>;

FlashSetup resolveFlashSetup(const CardFlashConfig& flash, const PartSummary& summary,
                             const WindowToChip& windowToChip, std::function<void()> onBusWrite);

// nullptr for "none" (and for a name the catalogue does not build).
std::unique_ptr<FlashPart> fitFlashPart(const CardFlashConfig& flash, VirtualClock& clock,
                                        const WindowToChip& windowToChip,
                                        std::function<void()> onBusWrite);

}  // namespace sim
