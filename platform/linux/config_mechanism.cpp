// PCI configuration mechanism #1: 0CF8h holds the address (bit 31 enable,
// bus 23..16, devfn 15..8, register 7..2), 0CFCh..0CFFh are the four bytes of
// the addressed double word. Served from the sysfs config files.
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr uint16_t kAddressPort = 0xCF8;
constexpr uint16_t kDataPort = 0xCFC;
constexpr uint32_t kEnable = 0x80000000u;

uint32_t address = 0;

// True when the access reaches configuration space; then the function, and
// the register of the first byte.
bool addressed(uint16_t port, uint8_t& bus, uint8_t& devfn, unsigned& reg) {
    if (!(address & kEnable)) return false;
    bus = uint8_t(address >> 16);
    devfn = uint8_t(address >> 8);
    reg = (address & 0xFC) + (port - kDataPort);
    return true;
}

}  // namespace

bool isConfigMechanismPort(uint16_t port) { return port >= kAddressPort && port <= kDataPort + 3; }

uint32_t configMechanismIn(uint16_t port, unsigned width) {
    uint32_t ones = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    // Only a double-word access at 0CF8h reaches the address register.
    if (port < kDataPort) return port == kAddressPort && width == 4 ? address : ones;
    uint8_t bus, devfn;
    unsigned reg;
    if (!addressed(port, bus, devfn, reg)) return ones;
    unsigned inside = port + width <= kDataPort + 4 ? width : kDataPort + 4 - port;
    uint32_t value;
    if (inside == width) return pciConfigRead(bus, devfn, reg, width, value) ? value : ones;
    // Bytes past 0CFFh are not the data register: they float high.
    value = ones;
    for (unsigned i = 0; i < inside; ++i) {
        uint32_t byte;
        if (!pciConfigRead(bus, devfn, reg + i, 1, byte)) byte = 0xFF;
        value = (value & ~(0xFFu << (8 * i))) | byte << (8 * i);
    }
    return value;
}

void configMechanismOut(uint16_t port, unsigned width, uint32_t value) {
    if (port < kDataPort) {
        if (port == kAddressPort && width == 4) address = value;
        return;
    }
    uint8_t bus, devfn;
    unsigned reg;
    if (!addressed(port, bus, devfn, reg)) return;
    unsigned inside = port + width <= kDataPort + 4 ? width : kDataPort + 4 - port;
    if (inside == width) {
        pciConfigWrite(bus, devfn, reg, width, value);
        return;
    }
    for (unsigned i = 0; i < inside; ++i) pciConfigWrite(bus, devfn, reg + i, 1, value >> (8 * i));
}

void resetConfigMechanism() { address = 0; }

}  // namespace linux_platform
