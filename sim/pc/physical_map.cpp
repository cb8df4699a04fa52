/*
 * Routes memory and port accesses to RAM or to the card whose range holds the address. Decoding
 * asks small caches first and walks the slots only when these do not match; cache entries carry
 * the configuration generation, so a change in any configuration space makes them stale. The slow
 * access paths serve what the inline ones in the header pass on, and split an access that runs
 * past the end of its range into single bytes, each decoded again.
 */
#include "sim/pc/physical_map.h"

#include <utility>

namespace sim {

namespace {
// The sum is taken in 64 bits so that a range ending at 4 GB works: FFF00000h + 100000h is
// 100000000h, not 0.
bool inside(uint64_t base, uint64_t size, uint64_t address) {
    return base != 0 && address >= base && address < base + size;
}
}  // namespace

PhysicalMap::Target PhysicalMap::decodeMemory(uint32_t address) const {
    const uint64_t generation = ConfigSpace::generation();
    for (DecodedRange& range : lastRanges_) {
        // The 32-bit subtraction tests both ends at once: for base E0000000h, address DFFFFFFFh
        // gives FFFFFFFFh, which is beyond the size too.
        if (range.generation != generation || address - range.base >= range.size) continue;
        if (&range != &lastRanges_[0]) std::swap(range, lastRanges_[0]);
        // After the swap, range names the older entry, so the hit has to be read from the front.
        const DecodedRange& hit = lastRanges_[0];
        return {hit.device, hit.index, address - hit.base, hit.size - (address - hit.base)};
    }
    Target target = decodeMemoryAfresh(address);
    // Only hits are kept; an address nothing decodes would otherwise push out a useful range. The
    // entry covers the whole range, not just the part from address on: offset 10h with FF0h
    // remaining gives size 1000h.
    if (target.device) {
        lastRanges_[1] = lastRanges_[0];
        lastRanges_[0] = {generation, target.device, target.index, address - target.offset,
                          target.offset + target.remaining};
    }
    return target;
}

// The order of the tests is the priority: slots as given, then the ROM, then BARs 0 to 5, and the
// first match returns.
PhysicalMap::Target PhysicalMap::decodeMemoryAfresh(uint32_t address) const {
    for (const Slot& slot : slots_) {
        const ConfigSpace& config = *slot.config;
        if (!(config.command() & cfg::kCommandMemory)) continue;
        uint32_t romSize = slot.device->romSize();
        if (romSize != 0 && config.romEnabled() && inside(config.romBase(), romSize, address))
            return {slot.device, CardDevice::kRom, address - config.romBase(),
                    uint64_t(config.romBase()) + romSize - address};
        for (int bar = 0; bar < 6; ++bar) {
            BarShape shape = slot.device->barShape(bar);
            if (shape.kind != BarShape::Memory) continue;
            uint32_t base = config.barBase(bar);
            if (inside(base, shape.size, address))
                return {slot.device, bar, address - base, uint64_t(base) + shape.size - address};
        }
    }
    return {};
}

// Unlike the memory cache, this one also keeps the answer that nothing decodes the port, which
// readPort relies on for its short cut.
PhysicalMap::Target PhysicalMap::decodePort(uint16_t port) const {
    const uint64_t generation = ConfigSpace::generation();
    if (lastPort_.generation != generation || lastPort_.port != port) {
        lastPort_.generation = generation;
        lastPort_.port = port;
        lastPort_.target = decodePortAfresh(port);
    }
    return lastPort_.target;
}

PhysicalMap::Target PhysicalMap::decodePortAfresh(uint16_t port) const {
    for (const Slot& slot : slots_) {
        const ConfigSpace& config = *slot.config;
        if (!(config.command() & cfg::kCommandIo)) continue;
        for (int bar = 0; bar < 6; ++bar) {
            BarShape shape = slot.device->barShape(bar);
            if (shape.kind != BarShape::Io) continue;
            uint32_t base = config.barBase(bar);
            if (inside(base, shape.size, port)) return {slot.device, bar, port - base, uint64_t(base) + shape.size - port};
        }
    }
    return {};
}

uint32_t PhysicalMap::readMemorySlowly(uint32_t address, int bytes) {
    if (address < kRamSize && address + bytes <= kRamSize) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t(ram_[address + i]) << (8 * i);
        return value;
    }
    // A RAM address that gets here belongs to an access crossing the end of RAM. The empty target
    // sends it to the byte loop: four bytes at FFFFEh take two from RAM and two from 100000h on.
    Target target = address < kRamSize ? Target{} : decodeMemory(address);
    if (target.device && target.remaining >= uint64_t(bytes))
        return target.device->read(target.index, target.offset, bytes) & widthMask(bytes);
    if (!target.device && address >= kRamSize) return widthMask(bytes);
    uint32_t value = 0;
    // The recursion ends at one byte, since a single byte lies in RAM, in a card's range or in
    // nothing, and each of these returns above.
    for (int i = 0; i < bytes; ++i) value |= readMemory(address + i, 1) << (8 * i);
    return value;
}

bool PhysicalMap::writeMemorySlowly(uint32_t address, int bytes, uint32_t value) {
    if (address < kRamSize && address + bytes <= kRamSize) {
        bool changed = false;
        for (int i = 0; i < bytes; ++i) {
            uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
            changed |= ram_[address + i] != byte;
            ram_[address + i] = byte;
            // powerUp clears only marked pages, so a write that skipped this could leave old data
            // behind. Address 12345h marks page 12h.
            writtenPages_[(address + i) / kRamPageSize] = true;
        }
        return changed;
    }
    Target target = address < kRamSize ? Target{} : decodeMemory(address);
    if (target.device && target.remaining >= uint64_t(bytes)) {
        // The card is asked before the write, while it still holds the state the value is to be
        // compared with.
        bool changes = target.device->writeChanges(target.index, target.offset, bytes, value & widthMask(bytes));
        target.device->write(target.index, target.offset, bytes, value & widthMask(bytes));
        return changes;
    }
    if (!target.device && address >= kRamSize) return false;
    bool changed = false;
    for (int i = 0; i < bytes; ++i) changed |= writeMemory(address + i, 1, (value >> (8 * i)) & 0xFF);
    return changed;
}

PhysicalMap::PortRead PhysicalMap::readPortSlowly(uint16_t port, int bytes) {
    Target target = decodePort(port);
    if (!target.device) return {false, widthMask(bytes)};
    if (target.remaining >= uint64_t(bytes))
        return {true, target.device->read(target.index, target.offset, bytes) & widthMask(bytes)};
    uint32_t value = 0;
    // Each byte is decoded on its own, so the tail may reach another card or read FFh. The result
    // still counts as decoded, because the first byte was.
    for (int i = 0; i < bytes; ++i) value |= readPort(static_cast<uint16_t>(port + i), 1).value << (8 * i);
    return {true, value};
}

bool PhysicalMap::writePort(uint16_t port, int bytes, uint32_t value) {
    Target target = decodePort(port);
    if (!target.device) return false;
    if (target.remaining >= uint64_t(bytes)) {
        bool changes = target.device->writeChanges(target.index, target.offset, bytes, value & widthMask(bytes));
        target.device->write(target.index, target.offset, bytes, value & widthMask(bytes));
        return changes;
    }
    bool changed = false;
    // As with memory, every byte is written even after one has reported a change.
    for (int i = 0; i < bytes; ++i) changed |= writePort(static_cast<uint16_t>(port + i), 1, (value >> (8 * i)) & 0xFF);
    return changed;
}

}  // namespace sim
