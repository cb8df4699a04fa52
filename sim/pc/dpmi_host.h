// The DPMI host of interrupt 31h: physical address mapping (0800h, 0801h) and
// the real-mode interrupt vectors (0200h, 0201h). A mapping is a window onto
// physical addresses, nothing more: accesses through it are routed when they
// happen. Linear addresses below 100000h are the first megabyte itself;
// mappings are handed out from 10000000h up, page-aligned plus the byte
// offset of the requested address, never overlapping. Freed ranges are
// reused only once the address space above has been handed out, so a stale
// pointer faults rather than reaching the next mapping.
// The real-mode vectors live where real mode keeps them, in the interrupt
// table at linear 0 (offset, then segment).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "hw/platform.h"
#include "sim/pc/physical_map.h"

namespace sim {

constexpr uint32_t kFirstMappedLinear = 0x10000000;

class DpmiHost {
public:
    explicit DpmiHost(RamBytes& ram) : ram_(ram) {}

    // Interrupt 31h with AX in regs.
    void call(platform::Registers& regs);

    // The physical address behind a linear one, or nothing (a page fault).
    std::optional<uint32_t> physical(uint32_t linear) const {
        if (linear < kRamSize) return linear;
        for (Hit& hit : lastHits_) {
            if (linear - hit.linear >= hit.size) continue;
            if (&hit != &lastHits_[0]) std::swap(hit, lastHits_[0]);
            return lastHits_[0].physical + (linear - lastHits_[0].linear);
        }
        return physicalAfresh(linear);
    }

    // How many bytes from `linear` on map to consecutive physical addresses
    // (to the end of its mapping, or of RAM); 0 where nothing is mapped.
    uint32_t consecutiveBytes(uint32_t linear) const;

    // A mapping handed out: `size` bytes from linear map to those from physical.
    struct MappedRange {
        uint32_t linear = 0, physical = 0, size = 0;
    };
    // The mapping that holds `linear` (above the first megabyte), if any.
    std::optional<MappedRange> mappingAt(uint32_t linear) const;
    // Counts the mappings made and freed: linear addresses keep their meaning while it stays.
    uint64_t mappingChanges() const { return mappingChanges_; }

    struct Mapping {
        uint32_t physical, size;
    };
    const std::map<uint32_t, Mapping>& mappings() const { return mappings_; }

    // Real-mode vector of interrupt n as segment << 16 | offset.
    uint32_t realModeVector(uint8_t n) const;
    void setRealModeVector(uint8_t n, uint16_t segment, uint16_t offset);

private:
    std::optional<uint32_t> map(uint32_t physicalAddress, uint32_t size);
    std::optional<uint32_t> findLinearRange(uint32_t length) const;
    std::optional<uint32_t> physicalAfresh(uint32_t linear) const;

    RamBytes& ram_;
    std::map<uint32_t, Mapping> mappings_;  // by linear start (the address handed out)
    // The two mappings last hit, the latest first (walks through one mapping,
    // or a program alternating between a card's registers and its ROM); a
    // size of 0 matches nothing.
    struct Hit {
        uint32_t linear = 0, size = 0, physical = 0;
    };
    mutable Hit lastHits_[2];
    uint64_t nextLinear_ = kFirstMappedLinear;
    uint64_t mappingChanges_ = 0;
};

}  // namespace sim
