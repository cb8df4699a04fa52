// The 256 bytes of one PCI function's configuration space (header type 0),
// with a mask of the bits each byte implements: a write keeps only those, so
// a base address register written with FFFFFFFFh reads back its size mask.
//
// Layout: IDs, class and revision from machine.toml; status bit 4 (capability
// list); BARs 10h..24h as the card's ranges say; expansion ROM 30h (bit 0
// enable); capability pointer 34h = 50h with a power-management capability
// at 50h followed, by link, by an AGP (02h) or PCI Express (10h) capability at
// 58h, or by nothing ("pci"). Bytes 40h..FFh outside the capabilities keep
// what is written, like a chip's own registers there. Not modelled: status
// error bits, BIST, subsystem IDs (read 0), MSI.
#pragma once
#include <array>
#include <cstdint>

#include "sim/pc/bar_layout.h"

namespace sim {

struct CardDescription;

namespace cfg {
constexpr uint8_t kVendor = 0x00, kDevice = 0x02, kCommand = 0x04, kStatus = 0x06, kRevision = 0x08;
constexpr uint8_t kClass = 0x09, kHeaderType = 0x0E, kBar0 = 0x10, kRom = 0x30, kCapabilityPointer = 0x34;
constexpr uint8_t kInterruptLine = 0x3C, kInterruptPin = 0x3D;
constexpr uint8_t kPowerManagement = 0x50, kLinkCapability = 0x58;
constexpr uint8_t kCapPowerManagement = 0x01, kCapAgp = 0x02, kCapPciExpress = 0x10;
constexpr uint16_t kCommandIo = 0x0001, kCommandMemory = 0x0002;
constexpr uint16_t kStatusCapabilities = 0x0010;
}  // namespace cfg

class ConfigSpace {
public:
    ConfigSpace(const CardDescription& card, const CardRanges& ranges, const CardAddresses& addresses,
                bool multiFunction);

    // Little-endian access of 1, 2 or 4 bytes at reg; bytes past FFh read FFh.
    uint32_t read(uint8_t reg, int bytes) const;
    // Returns true when some stored bit changed.
    bool write(uint8_t reg, int bytes, uint32_t value);
    // Counts the writes that changed any configuration space of the machine,
    // so address decoding can keep its last answer until one happens.
    static uint64_t generation() { return generation_; }

    uint16_t command() const { return static_cast<uint16_t>(read(cfg::kCommand, 2)); }
    // Base address of BAR index (0..5) with its flag bits off; 0 = unassigned.
    uint32_t barBase(int index) const;
    uint32_t romBase() const { return read(cfg::kRom, 4) & 0xFFFFF800u; }
    bool romEnabled() const { return read(cfg::kRom, 4) & 1; }

private:
    void put(uint8_t reg, int bytes, uint32_t value, uint32_t writable);

    std::array<uint8_t, 256> bytes_{};
    inline static uint64_t generation_ = 0;
    std::array<uint8_t, 256> writable_{};
    std::array<BarShape, 6> shapes_;
};

}  // namespace sim
