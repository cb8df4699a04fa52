/*
 * Fills a ROM with FFh, and answers a write with only a callback and a log entry.
 */
#include "sim/flash/read_only_rom.h"

namespace sim {

// Masking with size - 1 needs a power-of-two size.
ReadOnlyRom::ReadOnlyRom(const RomPart& part, VirtualClock& clock, const FlashSetup& setup)
    : clock_(clock), name_(part.name), bytes_(part.size, 0xFF), mask_(part.size - 1), setup_(setup) {}

void ReadOnlyRom::write(uint32_t chipAddress, uint8_t value) {
    (void)value;
    if (setup_.onBusWrite)
        setup_.onBusWrite();
    log_.push_back({clock_.nowNs(), FlashAction::PlainWrite, FlashOutcome::Ignored, chipAddress & mask_, 1});
}

}  // namespace sim
