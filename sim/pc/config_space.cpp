/*
 * Holds a function's configuration space as two parallel byte arrays, the values and the bits a
 * write may change. The constructor first opens the area from 40h up as plain storage, then lays
 * registers and capabilities over it, each with its own mask. Later writes merge through the masks
 * and raise a counter shared by all instances when a stored bit changes. The base address getters
 * decode the stored bytes afresh, so they follow whatever the host wrote last.
 */
#include "sim/pc/config_space.h"

#include <cstring>

#include "sim/pc/machine_description.h"

namespace sim {

namespace {

// Power management 1.1, states D0..D3 in PMCSR bits 0..1.
void addPowerManagement(uint8_t next, auto put) {
    put(cfg::kPowerManagement + 0, 1, cfg::kCapPowerManagement, 0);
    // The offset of the next capability; 0 ends the list.
    put(cfg::kPowerManagement + 1, 1, next, 0);
    put(cfg::kPowerManagement + 2, 2, 0x0002, 0);       // PMC: version 1.1
    put(cfg::kPowerManagement + 4, 2, 0x0000, 0x0003);  // PMCSR: power state
    put(cfg::kPowerManagement + 6, 2, 0x0000, 0);
}

// AGP 2.0: status offers 1x/2x/4x with side-band addressing; command is the
// host's choice of rate, side-band and enable.
void addAgp(auto put) {
    put(cfg::kLinkCapability + 0, 1, cfg::kCapAgp, 0);
    put(cfg::kLinkCapability + 1, 1, 0x00, 0);
    put(cfg::kLinkCapability + 2, 2, 0x0020, 0);                  // revision 2.0
    put(cfg::kLinkCapability + 4, 4, 0x1F000207, 0);              // status
    // The mask lets bits 0..2, 8, 9 and 24..31 change; the others stay 0 whatever is written.
    put(cfg::kLinkCapability + 8, 4, 0x00000000, 0xFF000307);     // command
}

// PCI Express 1.0 endpoint, 2.5 GT/s x16.
void addPciExpress(auto put) {
    put(cfg::kLinkCapability + 0x00, 1, cfg::kCapPciExpress, 0);
    put(cfg::kLinkCapability + 0x01, 1, 0x00, 0);
    put(cfg::kLinkCapability + 0x02, 2, 0x0001, 0);           // version 1, endpoint
    put(cfg::kLinkCapability + 0x04, 4, 0x00000000, 0);       // device capabilities
    put(cfg::kLinkCapability + 0x08, 2, 0x2810, 0x7FFF);      // device control
    put(cfg::kLinkCapability + 0x0A, 2, 0x0000, 0);           // device status
    put(cfg::kLinkCapability + 0x0C, 4, 0x00000101, 0);       // link capabilities
    put(cfg::kLinkCapability + 0x10, 2, 0x0000, 0x00CB);      // link control
    put(cfg::kLinkCapability + 0x12, 2, 0x0101, 0);           // link status
}

}  // namespace

// Sets value and mask together, lowest byte first: 0x2810 at 60h stores 10h at 60h and 28h at 61h.
// It bypasses the old mask and does not raise the generation count. The caller must keep reg +
// bytes within 256.
void ConfigSpace::put(uint8_t reg, int bytes, uint32_t value, uint32_t writable) {
    for (int i = 0; i < bytes; ++i) {
        bytes_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
        writable_[reg + i] = static_cast<uint8_t>(writable >> (8 * i));
    }
}

ConfigSpace::ConfigSpace(const CardDescription& card, const CardRanges& ranges, const CardAddresses& addresses,
                         bool multiFunction)
    : shapes_(ranges.bars) {
    // The chip's own register area: plain storage until a capability claims it.
    for (int reg = 0x40; reg < 0x100; ++reg) writable_[reg] = 0xFF;

    put(cfg::kVendor, 2, card.vendor, 0);
    put(cfg::kDevice, 2, card.device, 0);
    put(cfg::kCommand, 2, card.command, 0x07FF);
    put(cfg::kStatus, 2, cfg::kStatusCapabilities, 0);
    put(cfg::kRevision, 1, card.revision, 0);
    put(cfg::kClass, 3, card.classCode, 0);
    put(0x0C, 1, 0x00, 0xFF);  // cache line size
    put(0x0D, 1, 0x00, 0xFF);  // latency timer
    // Bit 7 tells the host to probe functions 1..7 of the device as well; the low bits give header
    // type 0.
    put(cfg::kHeaderType, 1, multiFunction ? 0x80 : 0x00, 0);
    for (int bar = 0; bar < 6; ++bar) {
        const BarShape& shape = ranges.bars[bar];
        uint8_t reg = static_cast<uint8_t>(cfg::kBar0 + 4 * bar);
        // Sizes must be powers of two, so that size - 1 masks the offset bits. For 0x1000000 the
        // writable mask is 0xFF000000: after writing all ones the host reads 0xFF000000 back and
        // derives 16 MB from it.
        if (shape.kind == BarShape::Memory && shape.size != 0)
            put(reg, 4, addresses.bars[bar] & ~(shape.size - 1), ~(shape.size - 1) & 0xFFFFFFF0u);
        else if (shape.kind == BarShape::Io && shape.size != 0)
            put(reg, 4, (addresses.bars[bar] & ~(shape.size - 1)) | 1, ~(shape.size - 1) & 0xFFFFFFFCu);
        else
            put(reg, 4, 0, 0);
    }
    // Bit 0 is writable but starts clear, so the ROM stays disabled until the host enables it.
    // Without a ROM the register keeps its zero value and zero mask.
    if (ranges.romSize != 0)
        put(cfg::kRom, 4, addresses.romBar & ~(ranges.romSize - 1), (~(ranges.romSize - 1) & 0xFFFFF800u) | 1);
    put(cfg::kCapabilityPointer, 1, cfg::kPowerManagement, 0);
    put(cfg::kInterruptLine, 1, 0x0B, 0xFF);
    put(cfg::kInterruptPin, 1, 0x01, 0);  // INTA#

    // Lends the private put to the helpers above, which are not members.
    auto putter = [this](uint8_t reg, int bytes, uint32_t value, uint32_t writable) {
        put(reg, bytes, value, writable);
    };
    // A PCI card has no link capability, so power management ends its list.
    uint8_t next = card.link == Link::Pci ? 0 : cfg::kLinkCapability;
    addPowerManagement(next, putter);
    if (card.link == Link::Agp) addAgp(putter);
    if (card.link == Link::Pcie) addPciExpress(putter);
}

uint32_t ConfigSpace::read(uint8_t reg, int bytes) const {
    uint32_t value = 0;
    // Every memory access decodes through the base address registers, so the
    // common case (inside the 256 bytes, little endian) is one copy.
    if (reg + bytes <= 256) {
        // Bytes not copied stay 0, so a read of 1 to 3 bytes comes back zero-extended.
        std::memcpy(&value, &bytes_[reg], static_cast<size_t>(bytes));
        return value;
    }
    // Only accesses running past the end get here: four bytes at FEh yield the bytes at FEh and
    // FFh, then two of FFh.
    for (int i = 0; i < bytes; ++i) {
        unsigned at = reg + i;
        uint32_t byte = at < 256 ? bytes_[at] : 0xFF;
        value |= byte << (8 * i);
    }
    return value;
}

bool ConfigSpace::write(uint8_t reg, int bytes, uint32_t value) {
    bool changed = false;
    // Bytes past FFh are dropped.
    for (int i = 0; i < bytes && reg + i < 256; ++i) {
        uint8_t& stored = bytes_[reg + i];
        uint8_t mask = writable_[reg + i];
        // Bits outside the mask keep their old value: with stored 00h and mask 03h, writing FFh
        // leaves 03h.
        uint8_t updated = static_cast<uint8_t>((stored & ~mask) | (static_cast<uint8_t>(value >> (8 * i)) & mask));
        changed |= updated != stored;
        stored = updated;
    }
    // Rewriting the same value does not count, so cached address decoding survives it.
    if (changed) ++generation_;
    return changed;
}

uint32_t ConfigSpace::barBase(int index) const {
    uint32_t value = read(static_cast<uint8_t>(cfg::kBar0 + 4 * index), 4);
    // The flag bits differ by kind: four low bits for memory, two for ports. An unused register
    // gives 0.
    switch (shapes_[index].kind) {
    case BarShape::Memory: return value & 0xFFFFFFF0u;
    case BarShape::Io: return value & 0xFFFFFFFCu;
    case BarShape::Unused: break;
    }
    return 0;
}

}  // namespace sim
