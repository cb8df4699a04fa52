// A read-only ROM behind a parallel bus: an EPROM or mask ROM, as a card
// built without a flash part (or an emulated card) has behind its ROM BAR.
// Reads give the array; every write, command cycle included, is dropped, so
// there is no ID mode: an ID read returns the array bytes at those addresses.
//
// Not emulated: programming an EPROM (it takes a programmer's supply voltage,
// which no card drives), access times. The faults of [card.fault] that act on
// programming have nothing to act on; a write still counts as a bus cycle for
// power_cut.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash/clock.h"
#include "sim/flash/flash_part.h"

namespace sim {

// One row of the read-only ROM catalogue.
struct RomPart {
    std::string_view name = {};
    uint32_t size = 0;
};

class ReadOnlyRom : public ParallelFlash {
public:
    ReadOnlyRom(const RomPart& part, VirtualClock& clock, const FlashSetup& setup);

    const std::string& name() const override { return name_; }
    std::vector<uint8_t>& contents() override { return bytes_; }
    uint64_t nextEventNs() const override { return kNever; }
    bool powerUp() override {
        std::fill(bytes_.begin(), bytes_.end(), uint8_t{0xFF});
        log_.clear();
        return true;
    }
    const FlashLog& accessLog() const override { return log_; }

    uint8_t read(uint32_t chipAddress) override { return bytes_[chipAddress & mask_]; }
    const std::vector<uint8_t>* arrayShownOnRead() override { return &bytes_; }
    void write(uint32_t chipAddress, uint8_t value) override;

private:
    VirtualClock& clock_;
    std::string name_;
    std::vector<uint8_t> bytes_;
    uint32_t mask_;
    FlashSetup setup_;
    FlashLog log_;
};

}  // namespace sim
