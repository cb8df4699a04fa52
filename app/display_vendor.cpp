/*
 * Walks PCI buses 0 to 30, function 0 of each device, and stops at the first display-class device
 * with an AGP or PCI Express capability. Its vendor ID decides the result, even when that ID is
 * unknown; later cards are not looked at. Each read first writes the address port and then reads
 * the data port, so the two steps must stay together.
 */
#include "app/display_vendor.h"

#include <cstdint>

#include "hw/platform.h"

namespace {

constexpr uint16_t kAddressPort = 0xCF8;
constexpr uint16_t kDataPort = 0xCFC;
constexpr uint8_t kAgpCapability = 0x02;
constexpr uint8_t kPciExpressCapability = 0x10;
// Capabilities are dword-aligned in the 192 bytes above the header, so a
// list longer than this loops back on itself.
constexpr int kMaxCapabilities = 48;

// The address port selects a whole dword, so the caller picks the byte by adding the register's
// low two bits to the data port: register 0x0B is read at 0xCFC + 3.
uint8_t configByte(uint32_t address, uint16_t dataPort) {
    platform::outDword(kAddressPort, address);
    return platform::inByte(dataPort);
}

// True when the device's capability list holds an AGP or PCI Express entry.
bool onAgpOrPciExpressSlot(uint32_t address) {
    uint8_t pointer = configByte(address + 0x34, kDataPort);
    uint8_t id = configByte(address + pointer, kDataPort);
    if (id == 0) return false;
    for (int walked = 0; id != kAgpCapability && id != kPciExpressCapability; ++walked) {
        uint8_t next = configByte(address + pointer + 1, kDataPort + 1);
        // A next pointer of 0 ends the list; the count stops a looping one.
        if (next == 0 || walked == kMaxCapabilities) return false;
        pointer = next;
        id = configByte(address + pointer, kDataPort);
    }
    return true;
}

}  // namespace

DisplayVendor findDisplayVendor() {
    for (uint32_t bus = 0; bus <= 30; ++bus) {
        for (uint32_t device = 0; device < 32; ++device) {
            // Bit 31 enables the access, the bus starts at bit 16 and the device at bit 11: bus 1,
            // device 2 gives 0x80011000.
            uint32_t address = 0x80000000u + bus * 0x10000u + device * 0x800u;
            if (configByte(address + 0x0B, kDataPort + 3) != 0x03) continue;
            if (!onAgpOrPciExpressSlot(address)) continue;
            platform::outDword(kAddressPort, address);
            switch (platform::inWord(kDataPort)) {
            case 0x1002: return kVendorAti;
            case 0x10DE: return kVendorNvidia;
            case 0x104A: return kVendorSt;
            case 0x1039: return kVendorSis;
            default: return kVendorUnknown;
            }
        }
    }
    return kVendorUnknown;
}

const char* displayVendorLine(DisplayVendor vendor) {
    switch (vendor) {
    case kVendorAti: return "\nThis is ATi VGA card\n";
    case kVendorNvidia: return "\nThis is NVIDIA VGA card\n";
    case kVendorSt: return "\nThis is ST VGA card\n\n";
    case kVendorSis: return "\nThis is SiS VGA card\n\n";
    default: return "\nThis VGA card is UNKNOWN\n\n";
    }
}
