#include "app/display_vendor.h"

#include <cstdint>

#include "hw/platform.h"
#include "hw/slot_capability.h"

DisplayVendor findDisplayVendor() {
    for (uint32_t bus = 0; bus <= 30; ++bus) {
        for (uint32_t device = 0; device < 32; ++device) {
            uint32_t address = configAddress(uint8_t(bus), uint8_t(device << 3));
            if (configByte(address + 0x0B, kConfigDataPort + 3) != 0x03) continue;
            if (slotCapabilityOf(address) == 0) continue;
            platform::outDword(kConfigAddressPort, address);
            switch (platform::inWord(kConfigDataPort)) {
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
