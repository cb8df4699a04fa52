/*
 * Serves interrupt 31h on a register image: vector calls go straight to the table in low RAM,
 * mapping calls work on an ordered map keyed by the exact linear address handed out. A lookup
 * takes the last mapping that starts at or below the address and checks the distance against its
 * size. The latest two hits are cached, so freeing a mapping must clear them. New mappings go at
 * nextLinear_, the top of what was ever handed out, and gaps are searched only when that fails.
 */
#include "sim/pc/dpmi_host.h"

#include <utility>

#include "sim/pc/physical_map.h"

namespace sim {

namespace {
constexpr uint32_t kPage = 0x1000;
// One past the last 32-bit address, hence 64 bits wide.
constexpr uint64_t kLinearEnd = 0x100000000ull;
// DPMI 1.0 error codes.
constexpr uint16_t kUnsupportedFunction = 0x8001, kLinearMemoryUnavailable = 0x8012;
constexpr uint16_t kInvalidValue = 0x8021, kInvalidLinearAddress = 0x8025;

uint16_t low16(uint32_t value) { return static_cast<uint16_t>(value); }
void setAx(platform::Registers& regs, uint16_t ax) { regs.eax = (regs.eax & 0xFFFF0000u) | ax; }
void setLow16(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
// 0x1001 becomes 0x2000. The 64-bit type keeps lengths near 4 GB from wrapping to 0.
uint64_t pageRound(uint64_t length) { return (length + kPage - 1) / kPage * kPage; }
// The linear range a mapping occupies: whole pages from its start's page.
uint64_t pageStart(uint32_t linear) { return linear & ~(kPage - 1); }
}  // namespace

void DpmiHost::call(platform::Registers& regs) {
    auto fail = [&](uint16_t code) {
        setAx(regs, code);
        regs.carry = true;
    };
    regs.carry = false;
    switch (low16(regs.eax)) {
    case 0x0200: {  // get real-mode interrupt vector: BL -> CX:DX
        uint32_t vector = realModeVector(static_cast<uint8_t>(regs.ebx));
        setLow16(regs.ecx, static_cast<uint16_t>(vector >> 16));
        setLow16(regs.edx, static_cast<uint16_t>(vector));
        break;
    }
    case 0x0201:  // set real-mode interrupt vector: BL, CX:DX
        setRealModeVector(static_cast<uint8_t>(regs.ebx), low16(regs.ecx), low16(regs.edx));
        break;
    case 0x0800: {  // physical address mapping: BX:CX, SI:DI -> BX:CX
        uint32_t address = low16(regs.ebx) << 16 | low16(regs.ecx);
        uint32_t size = low16(regs.esi) << 16 | low16(regs.edi);
        // Physical addresses inside the first megabyte are refused, as is an empty range or one
        // that runs past 4 GB; a range ending exactly at 4 GB is allowed.
        if (address < kRamSize || size == 0 || uint64_t(address) + size > kLinearEnd) return fail(kInvalidValue);
        std::optional<uint32_t> linear = map(address, size);
        if (!linear) return fail(kLinearMemoryUnavailable);
        setLow16(regs.ebx, static_cast<uint16_t>(*linear >> 16));
        setLow16(regs.ecx, static_cast<uint16_t>(*linear));
        break;
    }
    case 0x0801: {  // free physical address mapping: BX:CX
        uint32_t linear = low16(regs.ebx) << 16 | low16(regs.ecx);
        // Without this, physical() would go on answering from the freed mapping. Clearing when the
        // free then fails costs only a fresh lookup.
        for (Hit& hit : lastHits_) hit = {};
        // Only the exact address handed out is a key, including its offset within the page; any
        // other address inside the mapping is refused.
        if (mappings_.erase(linear) == 0) return fail(kInvalidLinearAddress);
        ++mappingChanges_;
        break;
    }
    default:
        fail(kUnsupportedFunction);
    }
}

// Finds a page-aligned start for length bytes, which must be whole pages. It records nothing; map
// does that.
std::optional<uint32_t> DpmiHost::findLinearRange(uint32_t length) const {
    // Mappings never overlap, so checking the nearest neighbour on each side is enough.
    auto fits = [&](uint64_t start) {
        auto after = mappings_.lower_bound(static_cast<uint32_t>(start));
        // Keys carry a page offset, so the neighbour is compared from the start of its page.
        if (after != mappings_.end() && pageStart(after->first) < start + length) return false;
        if (after != mappings_.begin()) {
            auto before = std::prev(after);
            // The mapping below takes whole pages: one at 0x10000080 of size 0x1000 covers
            // pageRound(0x1080) = 0x2000 bytes and so ends at 0x10002000.
            if (pageStart(before->first) + pageRound((before->first & (kPage - 1)) + before->second.size) > start)
                return false;
        }
        return true;
    };
    if (nextLinear_ + length <= kLinearEnd && fits(nextLinear_)) return static_cast<uint32_t>(nextLinear_);
    // The space above has run out: first fit among the freed ranges.
    for (uint64_t start = kFirstMappedLinear; start + length <= kLinearEnd;) {
        if (fits(start)) return static_cast<uint32_t>(start);
        auto after = mappings_.lower_bound(static_cast<uint32_t>(start));
        if (after == mappings_.end()) break;
        // Jumps to the end of the mapping in the way, the next place a gap can begin; the start
        // only moves up, so the search ends.
        start = pageStart(after->first) + pageRound((after->first & (kPage - 1)) + after->second.size);
    }
    return std::nullopt;
}

// The page offset carries over to the linear address: 0xE0000123 with size 0xF00 needs
// pageRound(0x1023) = 0x2000 bytes and, as the first mapping, is handed out as 0x10000123.
std::optional<uint32_t> DpmiHost::map(uint32_t physicalAddress, uint32_t size) {
    uint32_t offset = physicalAddress & (kPage - 1);
    uint64_t length = pageRound(uint64_t(offset) + size);
    // Must come before the cast to 32 bits, which would turn a length of 4 GB into 0.
    if (length > kLinearEnd - kFirstMappedLinear) return std::nullopt;
    std::optional<uint32_t> start = findLinearRange(static_cast<uint32_t>(length));
    if (!start) return std::nullopt;
    uint32_t linear = *start + offset;
    mappings_[linear] = {physicalAddress, size};
    ++mappingChanges_;
    // Only ever rises: neither freeing a mapping nor filling a gap lowers it.
    if (*start + length > nextLinear_) nextLinear_ = *start + length;
    return linear;
}

std::optional<uint32_t> DpmiHost::physicalAfresh(uint32_t linear) const {
    // upper_bound gives the first mapping above linear, so the one before it is the only
    // candidate. Its start is at or below linear, and the subtraction cannot wrap.
    auto after = mappings_.upper_bound(linear);
    if (after == mappings_.begin()) return std::nullopt;
    const auto& [start, mapping] = *std::prev(after);
    if (linear - start >= mapping.size) return std::nullopt;
    // The former latest hit moves to second place before being overwritten. Failed lookups leave
    // the cache untouched.
    lastHits_[1] = lastHits_[0];
    lastHits_[0] = {start, mapping.size, mapping.physical};
    return mapping.physical + (linear - start);
}

uint32_t DpmiHost::consecutiveBytes(uint32_t linear) const {
    if (linear < kRamSize) return kRamSize - linear;
    auto after = mappings_.upper_bound(linear);
    if (after == mappings_.begin()) return 0;
    const auto& [start, mapping] = *std::prev(after);
    // In a mapping of 0x1000 bytes at 0x10000000, address 0x10000FF0 has 0x10 bytes left.
    return linear - start < mapping.size ? mapping.size - (linear - start) : 0;
}

std::optional<DpmiHost::MappedRange> DpmiHost::mappingAt(uint32_t linear) const {
    // RAM is not a mapping, so this gives nothing where physical() does answer.
    if (linear < kRamSize) return std::nullopt;
    auto after = mappings_.upper_bound(linear);
    if (after == mappings_.begin()) return std::nullopt;
    const auto& [start, mapping] = *std::prev(after);
    if (linear - start >= mapping.size) return std::nullopt;
    return MappedRange{start, mapping.physical, mapping.size};
}

uint32_t DpmiHost::realModeVector(uint8_t n) const {
    // Four bytes per vector: interrupt 10h lies at 40h.
    const uint8_t* entry = &ram_[4u * n];
    uint16_t offset = static_cast<uint16_t>(entry[0] | entry[1] << 8);
    uint16_t segment = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    return uint32_t(segment) << 16 | offset;
}

void DpmiHost::setRealModeVector(uint8_t n, uint16_t segment, uint16_t offset) {
    uint8_t* entry = &ram_[4u * n];
    entry[0] = static_cast<uint8_t>(offset);
    entry[1] = static_cast<uint8_t>(offset >> 8);
    entry[2] = static_cast<uint8_t>(segment);
    entry[3] = static_cast<uint8_t>(segment >> 8);
}

}  // namespace sim
