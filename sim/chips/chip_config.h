// What machine.toml says about a card's chip and flash part, as the machine
// file loader (sim/machine_file.*) hands it to the chip models. The loader has
// already checked every value (names, ranges, readable image).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chips/card.h"
#include "sim/flash/clock.h"

namespace sim {

struct CardFlashConfig {
    std::string part = "none";          // a catalogue name, or "none" (no part fitted)
    std::filesystem::path image;        // empty = no image file (erased part, nothing saved)
    std::optional<bool> protectedFlag;  // unset: the part's own default
    std::optional<std::pair<uint8_t, uint8_t>> id;  // maker, device override
    uint8_t idContinuations = 0;  // 7Fh codes the override sends before its maker (serial parts)
    // [card.fault]; stuck offsets as the ROM window shows them.
    std::vector<uint32_t> stuck;
    bool eraseHangs = false, busy = false, ignoreWrites = false;
    bool unprotectedWrites = false, welStuck = false, pinsStuck = false;
};

enum class Wiring { Normal, Remapped, Inverted };

struct AtiChipConfig {
    unsigned romType = 4;  // register E4h bits 20..23
    unsigned strap = 0;    // register E0h bits 16..19
    bool pciExpress = false;
    Wiring wiring = Wiring::Normal;
    CardFlashConfig flash;
};

struct NvChipConfig {
    bool serial = false;  // register 101000h bit 30
    uint32_t straps = 0;  // register 101000h's other bits at power-up (bit 29: a serial ROM too)
    bool pfb = true;      // NV_PMC_ENABLE bit 20 at power-up
    CardFlashConfig flash;
};

// The chip models. onBusWrite is called for every bus write that reaches the
// flash part (the machine counts them for power_cut).
std::unique_ptr<CardDevice> makeAtiChip(const AtiChipConfig& config, VirtualClock& clock,
                                        std::function<void()> onBusWrite);
std::unique_ptr<CardDevice> makeNvChip(const NvChipConfig& config, VirtualClock& clock,
                                       std::function<void()> onBusWrite);

}  // namespace sim
