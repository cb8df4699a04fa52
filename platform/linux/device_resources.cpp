// The memory a PCI function decodes, as the kernel lists it in each function's
// sysfs "resource" file: one line a resource, "start end flags" in hexadecimal,
// lines 0..5 the BARs and line 6 the expansion ROM. A bridge lists its windows
// after them; those are address ranges it forwards, not memory of its own, so
// they are not read.
#include <dirent.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr int kFunctionResources = 7;       // BAR0..BAR5 and the ROM BAR
constexpr uint64_t kMemoryResource = 0x200;  // IORESOURCE_MEM

// The memory resource of one function's table that holds `physical`.
bool findInTable(const std::string& path, uint64_t physical, PhysicalRange& range) {
    FILE* table = std::fopen(path.c_str(), "re");
    if (!table) return false;
    bool found = false;
    char line[128];
    for (int index = 0; index < kFunctionResources && std::fgets(line, sizeof line, table); ++index) {
        uint64_t start, end, flags;
        if (std::sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &start, &end, &flags) != 3) break;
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
        if (findInTable(path, physical, range)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace linux_platform
