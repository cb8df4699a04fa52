// Console lines every run of a vendor's path prints, as the scenarios
// expect them byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace consolelines {

// The program's name and version, the first lines of every run; the vendor
// line follows.
const std::string kTitle = "\nKestrova Flash Utility V1.1\n";
const std::string kAtiBanner = kTitle + "\nThis is ATi VGA card\n";
const std::string kNvBanner = kTitle + "\nThis is NVIDIA VGA card\n";

// What a run without a command prints after the banner.
const std::string kUsage =
    "\nExample of use: TARNVEL -p BIOS.ROM\n"
    " -p <filename>  Flash the ROM using <filename>, then do compare and checksum.\n"
    " -s <filename>  Read ROM and save to <filename>.\n"
    " -v            Display VGA card model name and BIOS version.\n"
    " -c            Display ROM check sum.\n";

constexpr uint16_t kNvDevice = 0x0322;              // "NV34 (GeForce FX 5200)"
constexpr uint32_t kNvRegisterWindow = 0x10000000;  // where the DPMI host maps BAR0

// Everything up to the NVIDIA path's first operation: banner, the warning,
// the chip search (and the line of a memory controller it switched on).
inline std::string nvStartLines(bool pfbWasOff = false) {
    char base[64];
    std::snprintf(base, sizeof base, "NV PCI base address: 0x%08x.\n", kNvRegisterWindow);
    std::string lines = kNvBanner +
                        "The attached monitor may flicker\nas the PROM pins are enabled and disabled!\n\n" +
                        std::string(base);
    if (pfbWasOff) lines += " *** Enabling the NV_PMC_ENABLE_PFB ***.\n00000200 NV_PMC_ENABLE -> 00100000\n";
    return lines;
}

const std::string kNvChipLine = "Chip name=NV34 (GeForce FX 5200), VendorID=0x10DE, DeviceID=0x322\n";

// From the chip line to the EEPROM's line, for the file `name`.
inline std::string nvOpenLines(const std::string& name, const std::string& eepromLine) {
    return kNvChipLine + "Opened " + name + " successfully.\nChecking for supported EEPROM...\n" + eepromLine;
}

}  // namespace consolelines
