// The I/O port space: configuration mechanism #1 (0CF8h..0CFFh), then the
// cards' I/O BARs, then the motherboard's own ports:
//   42h, 43h  PIT channel 2 (the speaker's tone)
//   61h       bits 0..1 speaker gate (read/write), bits 2..3 storage,
//             bit 4 refresh toggle (flips every 15 us of virtual time)
//   60h, 64h  keyboard controller: no scan codes, status 14h; a write of FEh
//             to 64h pulses the reset line
//   EBh       a dummy port for short delays (the machine charges 1 us a write)
// Any other port reads all ones and drops writes, as the ISA bus does.
#pragma once
#include <cstdint>
#include <functional>

#include "sim/flash/clock.h"
#include "sim/pc/pci_bus.h"
#include "sim/pc/physical_map.h"
#include "sim/pc/speaker.h"

namespace sim {

constexpr uint64_t kRefreshToggleNs = 15 * kUs;
constexpr uint16_t kRefreshPort = 0x61, kDelayPort = 0xEB;

class IoPorts {
public:
    IoPorts(PciBus& pci, PhysicalMap& map, Speaker& speaker, const VirtualClock& clock, std::function<void()> reset)
        : pci_(pci), map_(map), speaker_(speaker), clock_(clock), reset_(std::move(reset)) {}

    uint32_t read(uint16_t port, int bytes);
    // True unless the write surely changed nothing.
    bool write(uint16_t port, int bytes, uint32_t value);

    // The moment port 61h bit 4 next flips.
    uint64_t nextRefreshToggle() const { return (clock_.nowNs() / kRefreshToggleNs + 1) * kRefreshToggleNs; }

private:
    uint8_t readMotherboard(uint16_t port);
    bool writeMotherboard(uint16_t port, uint8_t value);

    PciBus& pci_;
    PhysicalMap& map_;
    Speaker& speaker_;
    const VirtualClock& clock_;
    std::function<void()> reset_;
    uint8_t port61_ = 0;  // bits 0..3
};

}  // namespace sim
