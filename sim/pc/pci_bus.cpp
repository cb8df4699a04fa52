/*
 * Keeps the PCI functions in a map keyed by bus and devfn, and reaches their registers directly or
 * through the configuration ports. A double word written to the address port is latched in
 * address_, and data-port accesses take bus, devfn and register from it, so the address must be
 * written first. They are then split into single bytes for read and write.
 */
#include "sim/pc/pci_bus.h"

namespace sim {

namespace {
constexpr uint16_t kAddressPort = 0xCF8, kDataPort = 0xCFC;
constexpr uint32_t kEnable = 0x80000000u;
// Bits 24..30 are reserved and bits 0..1 select the type-0 cycle: neither is stored.
constexpr uint32_t kAddressBits = 0x80FFFFFCu;
// Shifting by 32 would be undefined, so four bytes take the constant; two give (1 << 16) - 1 =
// FFFFh.
uint32_t allOnes(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }
}  // namespace

void PciBus::add(uint8_t bus, uint8_t devfn, ConfigSpace config, size_t card) {
    // A second function at the same bus and devfn is dropped: emplace keeps the first.
    functions_.emplace(static_cast<uint16_t>(bus << 8 | devfn), Function{config, card});
}

PciBus::Function* PciBus::find(uint8_t bus, uint8_t devfn) {
    auto found = functions_.find(static_cast<uint16_t>(bus << 8 | devfn));
    return found == functions_.end() ? nullptr : &found->second;
}

const PciBus::Function* PciBus::find(uint8_t bus, uint8_t devfn) const {
    return const_cast<PciBus*>(this)->find(bus, devfn);
}

uint32_t PciBus::read(uint8_t bus, uint8_t devfn, uint8_t reg, int bytes) const {
    const Function* function = find(bus, devfn);
    return function ? function->config.read(reg, bytes) : allOnes(bytes);
}

bool PciBus::write(uint8_t bus, uint8_t devfn, uint8_t reg, int bytes, uint32_t value) {
    Function* function = find(bus, devfn);
    return function && function->config.write(reg, bytes, value);
}

uint32_t PciBus::mechanismRead(uint16_t port, int bytes) const {
    if (port == kAddressPort && bytes == 4) return address_;
    if (port < kDataPort || !(address_ & kEnable)) return allOnes(bytes);
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // With address_ 80010030h, a byte read at 0CFEh has lane 2 and fetches register 32h of bus
        // 1, devfn 0. Lanes past 3 stay FFh.
        unsigned lane = port - kDataPort + i;
        uint32_t byte = 0xFF;
        if (lane < 4)
            byte = read(static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>(address_ >> 8),
                        static_cast<uint8_t>((address_ & 0xFC) + lane), 1);
        value |= byte << (8 * i);
    }
    return value;
}

bool PciBus::mechanismWrite(uint16_t port, int bytes, uint32_t value) {
    if (port == kAddressPort && bytes == 4) {
        uint32_t old = address_;
        address_ = value & kAddressBits;
        return address_ != old;
    }
    if (port < kDataPort || !(address_ & kEnable)) return false;
    bool changed = false;
    for (int i = 0; i < bytes; ++i) {
        unsigned lane = port - kDataPort + i;
        if (lane >= 4) break;
        // The |= does not short-circuit, so later bytes are still written once one has changed
        // something.
        changed |= write(static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>(address_ >> 8),
                         static_cast<uint8_t>((address_ & 0xFC) + lane), 1, (value >> (8 * i)) & 0xFF);
    }
    return changed;
}

}  // namespace sim
