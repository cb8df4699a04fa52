// Physical addresses and I/O ports as the cards decode them at the moment of
// each access: RAM below 100000h always; above it, a card's enabled
// expansion ROM (30h bit 0 and command bit 1) or one of its memory BARs
// (command bit 1); ports, its I/O BARs (command bit 0). Where two ranges
// overlap, the first card in PCI order wins, and within a card the ROM wins
// over its BARs. A base of 0 is an unassigned range and decodes nothing.
// An address nothing decodes reads all ones and drops writes. An access that
// straddles the end of a range goes byte by byte.
#pragma once
#include <algorithm>
#include <bitset>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/chips/card.h"
#include "sim/pc/pci_bus.h"
#include "sim/pc/zeroed_memory.h"

namespace sim {

constexpr uint32_t kRamSize = 0x100000;

class PhysicalMap {
public:
    struct Slot {
        const ConfigSpace* config;
        CardDevice* device;
    };
    // What decodes an address: the card, its range and the offset in it.
    struct Target {
        CardDevice* device = nullptr;
        int index = 0;            // BAR 0..5 or CardDevice::kRom
        uint32_t offset = 0;
        uint64_t remaining = 0;   // bytes from offset to the end of the range
    };

    // Slots in PCI order.
    void setSlots(std::vector<Slot> slots) {
        slots_ = std::move(slots);
        for (auto& range : lastRanges_) range.generation = UINT64_MAX;
        lastPort_.generation = UINT64_MAX;
    }

    // Whoever takes the RAM may write any of it: the next power-up clears it all.
    RamBytes& ram() {
        ramTakenWhole_ = true;
        return ram_;
    }
    const RamBytes& ram() const { return ram_; }
    // The RAM for the DPMI host, the video BIOS and the keyboard, which write
    // only the first page: the vectors and the BIOS data area.
    RamBytes& firstPageUsers() { return ram_; }
    // As at power-up: no slots, RAM all zeros (its buffer kept). Only the
    // pages that can have been written are cleared.
    void powerUp() {
        setSlots({});
        for (uint32_t page = 0; page < kRamPages; ++page)
            if (page == 0 || ramTakenWhole_ || writtenPages_[page])
                std::memset(ram_.data() + page * kRamPageSize, 0, kRamPageSize);
        writtenPages_.reset();
        ramTakenWhole_ = false;
    }

    Target decodeMemory(uint32_t address) const;
    Target decodePort(uint16_t port) const;

    uint32_t readMemory(uint32_t address, int bytes) {
        // Most accesses fall wholly inside one of the two ranges decoded last.
        if (const DecodedRange* range = cachedRange(address, bytes))
            return range->device->read(range->index, address - range->base, bytes) & widthMask(bytes);
        return readMemorySlowly(address, bytes);
    }
    // Returns false when the write surely changed nothing (RAM kept its
    // value, or nothing decodes it); a card's write counts as a change.
    bool writeMemory(uint32_t address, int bytes, uint32_t value) {
        if (const DecodedRange* range = cachedRange(address, bytes)) {
            const uint32_t offset = address - range->base;
            value &= widthMask(bytes);
            bool changes = range->device->writeChanges(range->index, offset, bytes, value);
            range->device->write(range->index, offset, bytes, value);
            return changes;
        }
        return writeMemorySlowly(address, bytes, value);
    }

    // `length` one-byte reads from `address` on inside one card's range, at
    // once where the card can give them so (CardDevice::readSpan); how many
    // were read, 0 for RAM, nothing decoded, or a card that cannot.
    uint32_t readSpan(uint32_t address, uint8_t* destination, uint32_t length, VirtualClock& clock,
                      uint64_t accessNs) {
        const Span span = cardSpan(address, length);
        return span.card.device ? span.card.device->readSpan(span.card.index, span.card.offset, destination,
                                                              span.inside, clock, accessNs)
                                : 0;
    }
    // The same for one-byte writes (CardDevice::writeSpan).
    uint32_t writeSpan(uint32_t address, const uint8_t* source, uint32_t length, VirtualClock& clock,
                       uint64_t accessNs) {
        const Span span = cardSpan(address, length);
        return span.card.device ? span.card.device->writeSpan(span.card.index, span.card.offset, source, span.inside,
                                                               clock, accessNs)
                                : 0;
    }

    // For ports no I/O BAR decodes: decoded is false and the value all ones.
    struct PortRead {
        bool decoded;
        uint32_t value;
    };
    PortRead readPort(uint16_t port, int bytes) {
        // Busy waits read one motherboard port that no card decodes.
        if (lastPort_.generation == ConfigSpace::generation() && lastPort_.port == port && !lastPort_.target.device)
            return {false, widthMask(bytes)};
        return readPortSlowly(port, bytes);
    }
    bool writePort(uint16_t port, int bytes, uint32_t value);  // true when a card took it

private:
    // The card range that `address` falls in (no device for RAM or nothing
    // decoded) and how many of the `length` bytes from it on lie inside.
    struct Span {
        Target card;
        uint32_t inside = 0;
    };
    Span cardSpan(uint32_t address, uint32_t length) const {
        if (address < kRamSize) return {};
        const Target card = decodeMemory(address);
        return {card, static_cast<uint32_t>(std::min<uint64_t>(length, card.remaining))};
    }
    static uint32_t widthMask(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }
    uint32_t readMemorySlowly(uint32_t address, int bytes);
    bool writeMemorySlowly(uint32_t address, int bytes, uint32_t value);
    PortRead readPortSlowly(uint16_t port, int bytes);
    Target decodeMemoryAfresh(uint32_t address) const;
    Target decodePortAfresh(uint16_t port) const;

    std::vector<Slot> slots_;
    // The two ranges last decoded (a program alternates between a card's
    // registers and its ROM), the latest first; valid while no
    // configuration space changes.
    struct DecodedRange {
        uint64_t generation = UINT64_MAX;
        CardDevice* device = nullptr;
        int index = 0;
        uint32_t base = 0;
        uint64_t size = 0;
    };
    mutable DecodedRange lastRanges_[2];
    // The cached range that holds the whole access (made the latest), or null.
    const DecodedRange* cachedRange(uint32_t address, int bytes) const {
        if (address < kRamSize) return nullptr;
        const uint64_t generation = ConfigSpace::generation();
        for (DecodedRange& range : lastRanges_) {
            if (range.generation != generation || uint64_t(address - range.base) + uint64_t(bytes) > range.size)
                continue;
            if (&range != &lastRanges_[0]) std::swap(range, lastRanges_[0]);
            return &lastRanges_[0];
        }
        return nullptr;
    }
    // The port last decoded, with what decodes it (perhaps nothing), valid
    // while no configuration space changes: busy waits read one port.
    mutable struct {
        uint64_t generation = UINT64_MAX;
        uint16_t port = 0;
        Target target;
    } lastPort_;
    static constexpr uint32_t kRamPageSize = 4096, kRamPages = kRamSize / kRamPageSize;
    RamBytes ram_ = RamBytes(kRamSize);  // zeros
    std::bitset<kRamPages> writtenPages_;  // through writeMemory since the last power-up
    bool ramTakenWhole_ = false;
};

}  // namespace sim
