// The memory a PCI function decodes, as the kernel lists it in each function's
// sysfs "resource" file: one line a resource, "start end flags" in hexadecimal,
// lines 0..5 the BARs and line 6 the expansion ROM. A bridge lists its windows
// after them; those are address ranges it forwards, not memory of its own, so
// they are not read.
//
// For a VGA function the kernel may list the legacy shadow at C0000h as its
// ROM instead of the ROM BAR (QEMU does for every one). The ROM BAR is then
// sized in the function's configuration space, so a mapping of the ROM
// window still ends where the card's ROM ends and never reaches what lies
// behind it.
#include <dirent.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr int kFunctionResources = 7;       // BAR0..BAR5 and the ROM BAR
constexpr int kRomResource = 6;
constexpr uint64_t kMemoryResource = 0x200;  // IORESOURCE_MEM
constexpr uint64_t kRomShadow = 0xC0000;     // the legacy video BIOS copy
constexpr unsigned kRomBarRegister = 0x30;
constexpr uint32_t kRomAddressBits = 0xFFFFF800;  // bit 0, the decode enable, clear
constexpr uint64_t kLargestRom = 0x1000000;       // 16 MB, the most a ROM BAR asks for

// The ROM BAR of a function of domain 0000 as the card decodes it, sized only
// when it could hold `physical`: the address from 30h, the size from the
// address bits that stay set when all of them are written (with the enable
// bit clear the ROM decodes nothing meanwhile), and the register put back.
bool sizedRomBar(const char* folder, uint64_t physical, PhysicalRange& range) {
    PciFunction function;
    if (!pciFunctionOfFolder(folder, function)) return false;
    const uint8_t bus = function.bus, devfn = function.devfn;
    uint32_t saved = 0;
    if (!pciConfigRead(bus, devfn, kRomBarRegister, 4, saved)) return false;
    const uint32_t base = saved & kRomAddressBits;
    if (base == 0 || physical < base || physical - base >= kLargestRom) return false;
    uint32_t writable = 0;
    const bool sized = pciConfigWrite(bus, devfn, kRomBarRegister, 4, kRomAddressBits) &&
                       pciConfigRead(bus, devfn, kRomBarRegister, 4, writable);
    if (!pciConfigWrite(bus, devfn, kRomBarRegister, 4, saved))
        std::fprintf(stderr, "tarnvel: cannot put back the ROM BAR of %s (was %08Xh)\n", folder, saved);
    writable &= kRomAddressBits;
    if (!sized || writable == 0) return false;
    const uint32_t size = writable & (~writable + 1);  // the lowest address bit the card decodes
    const uint64_t first = base & writable;
    range = {first, first + size - 1};
    return true;
}

// The memory resource of one function's table that holds `physical`.
bool findInTable(const std::string& path, const char* folder, uint64_t physical, PhysicalRange& range) {
    FILE* table = std::fopen(path.c_str(), "re");
    if (!table) return false;
    bool found = false;
    char line[128];
    for (int index = 0; index < kFunctionResources && std::fgets(line, sizeof line, table); ++index) {
        uint64_t start, end, flags;
        if (std::sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &start, &end, &flags) != 3) break;
        if (index == kRomResource && start == kRomShadow) {
            found = sizedRomBar(folder, physical, range) && physical <= range.last;
            if (found) break;
            continue;
        }
        if (!(flags & kMemoryResource) || end <= start) continue;
        if (physical >= start && physical <= end) {
            range = {start, end};
            found = true;
            break;
        }
    }
    std::fclose(table);
    return found;
}

}  // namespace

// Physical addresses are one space for every PCI domain, so every function
// listed counts, not only those of domain 0000.
bool deviceResourceHolding(uint64_t physical, PhysicalRange& range) {
    DIR* dir = opendir(settings().pciDevices.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = settings().pciDevices + "/" + entry->d_name + "/resource";
        if (findInTable(path, entry->d_name, physical, range)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace linux_platform
