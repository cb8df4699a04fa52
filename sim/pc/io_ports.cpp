/*
 * Routes each port access to the first taker: the PCI configuration mechanism, then a card that
 * decodes the port, then the motherboard. The first two take the access whole; the motherboard
 * handles it byte by byte.
 */
#include "sim/pc/io_ports.h"

namespace sim {

uint32_t IoPorts::read(uint16_t port, int bytes) {
    if (PciBus::isMechanismPort(port)) return pci_.mechanismRead(port, bytes);
    PhysicalMap::PortRead card = map_.readPort(port, bytes);
    if (card.decoded) return card.value;
    if (bytes == 1) return readMotherboard(port);  // a busy wait's read of port 61h
    uint32_t value = 0;
    // A two-byte read at 60h puts port 60h in the low byte and port 61h in the high one.
    for (int i = 0; i < bytes; ++i) value |= uint32_t(readMotherboard(static_cast<uint16_t>(port + i))) << (8 * i);
    return value;
}

bool IoPorts::write(uint16_t port, int bytes, uint32_t value) {
    if (PciBus::isMechanismPort(port)) return pci_.mechanismWrite(port, bytes, value);
    if (map_.writePort(port, bytes, value)) return true;
    bool changed = false;
    // The |= does not short-circuit, so every byte is written even after one reported a change.
    for (int i = 0; i < bytes; ++i)
        changed |= writeMotherboard(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    return changed;
}

uint8_t IoPorts::readMotherboard(uint16_t port) {
    switch (port) {
    case 0x42: return speaker_.readCounter();
    case 0x60: return 0x00;
    // Bit 4 flips every kRefreshToggleNs of the clock, so programs can time a wait by counting its
    // changes.
    case 0x61: return static_cast<uint8_t>(port61_ | ((clock_.nowNs() / kRefreshToggleNs) & 1) << 4);
    case 0x64: return 0x14;  // system flag, keyboard not inhibited, both buffers empty
    default: return 0xFF;
    }
}

bool IoPorts::writeMotherboard(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x42:
        speaker_.writeCounter(value);
        return true;
    case 0x43:
        speaker_.writeMode(value);
        return true;
    case 0x61: {
        uint8_t old = port61_;
        // Only the low four bits are kept; bit 4 comes from the clock on reading.
        port61_ = value & 0x0F;
        speaker_.setGate(port61_);
        return port61_ != old;
    }
    case 0x64:
        // FEh triggers the reset callback; other commands have no effect here but still return
        // true.
        if (value == 0xFE) reset_();
        return true;
    default:
        return false;
    }
}

}  // namespace sim
