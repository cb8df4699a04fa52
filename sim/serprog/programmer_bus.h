// The programmer's end of the flash part: one part of the catalogue on its own
// virtual clock, driven through the pins a serprog programmer has (an SPI bus
// or a parallel address/data bus). The part lives as long as the server, so
// its contents and state carry over from one client connection to the next.
//
// Time passes only through what the programmer does, so busy periods end
// exactly when a client's delays and polls add up to them:
// - every byte on the link to the client costs kLinkByteNs (a serial line at
//   115200 baud, 10 bits a byte, serprog's usual rate), so a status poll is
//   never free;
// - an SPI byte costs kSpiByteNs (an 8 MHz SPI clock);
// - a parallel bus cycle costs kBusCycleNs (a microcontroller's port);
// - O_DELAY advances the clock by its length without any real wait.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash/clock.h"
#include "sim/flash/flash_part.h"
#include "sim/flash/catalogue.h"

namespace sim::serprog {

constexpr uint64_t kLinkByteNs = 86806;  // 10 bits at 115200 baud
constexpr uint64_t kSpiByteNs = 1 * kUs;
constexpr uint64_t kBusCycleNs = 1 * kUs;

class ProgrammerBus {
public:
    // Throws std::invalid_argument for a name the catalogue does not hold.
    explicit ProgrammerBus(std::string_view partName);
    ProgrammerBus(const ProgrammerBus&) = delete;
    ProgrammerBus& operator=(const ProgrammerBus&) = delete;

    PartBus bus() const { return summary_->bus; }
    uint32_t size() const { return summary_->size; }
    const std::string& partName() const { return part_->name(); }
    std::vector<uint8_t>& contents() { return part_->contents(); }
    VirtualClock& clock() { return clock_; }

    // With the drivers off the part sees no cycles and the bus floats (FFh).
    void setDrivers(bool enabled) { drivers_ = enabled; }
    void passLinkBytes(size_t count) { clock_.advanceNs(count * kLinkByteNs); }
    void delayUs(uint32_t us) { clock_.advanceNs(uint64_t{us} * kUs); }

    // One SPI frame: CS# low, `out` clocked in, then in.size() bytes clocked
    // out while 00h is sent, CS# high.
    void spiFrame(std::span<const uint8_t> out, std::span<uint8_t> in);

    // Parallel bus cycles. The part has only the address lines its size
    // needs, so higher address bits are not connected.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Lets whatever the part has started run to its end, as the real time
    // between two runs of a client would.
    void settle();

private:
    VirtualClock clock_;  // before part_: the part keeps a reference to it
    const PartSummary* summary_;
    std::unique_ptr<FlashPart> part_;
    SpiFlash* spi_ = nullptr;
    ParallelFlash* parallel_ = nullptr;
    bool drivers_ = true;
};

}  // namespace sim::serprog
