// The catalogue of simulated flash parts, by the names machine.toml uses.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sim/flash/clock.h"
#include "sim/flash/flash_part.h"

namespace sim {

enum class PartBus { Parallel, Spi };

struct PartSummary {
    std::string_view name;
    PartBus bus;
    uint32_t size;            // bytes
    bool protectedByDefault;  // machine.toml's `protected` when left out
};

// nullptr for a name the catalogue does not hold.
const PartSummary* findPartSummary(std::string_view name);
std::vector<const PartSummary*> allParts();

// A new part in its power-up state, contents all FFh (erased).
// Returns a ParallelFlash or an SpiFlash according to the part's bus.
std::unique_ptr<FlashPart> makeFlashPart(std::string_view name, VirtualClock& clock,
                                         const FlashSetup& setup);

}  // namespace sim
