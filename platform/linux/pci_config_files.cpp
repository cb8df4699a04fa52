// PCI configuration space through sysfs: the kernel serialises these accesses
// with its own, which raw port cycles on 0CF8h/0CFCh would race.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr unsigned kConfigSize = 256;  // what the PCI BIOS can address

// Open config files by bus * 256 + devfn; kept open for the run.
std::map<unsigned, int> openFiles;

// The function's config file, or -1 when it has none.
int configFile(uint8_t bus, uint8_t devfn) {
    unsigned key = bus * 256u + devfn;
    auto found = openFiles.find(key);
    if (found != openFiles.end()) return found->second;
    std::string path = pciConfigPath(bus, devfn);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    openFiles[key] = fd;
    return fd;
}

bool validAccess(unsigned reg, unsigned width) {
    return (width == 1 || width == 2 || width == 4) && reg + width <= kConfigSize;
}

}  // namespace

std::vector<PciFunction> pciFunctions() {
    std::vector<PciFunction> found;
    DIR* dir = opendir(settings().pciDevices.c_str());
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        PciFunction function;
        if (pciFunctionOfFolder(entry->d_name, function)) found.push_back(function);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](PciFunction a, PciFunction b) {
        return a.bus != b.bus ? a.bus < b.bus : a.devfn < b.devfn;
    });
    return found;
}

bool pciFunctionOfFolder(const char* name, PciFunction& function) {
    unsigned domain, bus, device, number;
    char tail;
    if (std::sscanf(name, "%4x:%2x:%2x.%1x%c", &domain, &bus, &device, &number, &tail) != 4) return false;
    if (domain != 0 || bus > 255 || device > 31 || number > 7) return false;
    function = {uint8_t(bus), uint8_t(device << 3 | number)};
    return true;
}

std::string pciConfigPath(uint8_t bus, uint8_t devfn) {
    char name[32];
    std::snprintf(name, sizeof name, "/0000:%02x:%02x.%x/config", bus, devfn >> 3, devfn & 7);
    return settings().pciDevices + name;
}

bool pciFunctionExists(uint8_t bus, uint8_t devfn) { return configFile(bus, devfn) >= 0; }

bool pciConfigRead(uint8_t bus, uint8_t devfn, unsigned reg, unsigned width, uint32_t& value) {
    if (!validAccess(reg, width)) return false;
    int fd = configFile(bus, devfn);
    if (fd < 0) return false;
    uint8_t bytes[4] = {};
    if (pread(fd, bytes, width, reg) != ssize_t(width)) return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return true;
}

bool pciConfigWrite(uint8_t bus, uint8_t devfn, unsigned reg, unsigned width, uint32_t value) {
    if (!validAccess(reg, width)) return false;
    int fd = configFile(bus, devfn);
    if (fd < 0) return false;
    uint8_t bytes[4];
    for (unsigned i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * i));
    // One write of the whole width: the kernel then makes one access of that
    // size, as the BIOS would.
    if (settings().writeConfig) return settings().writeConfig(fd, reg, bytes, width);
    return pwrite(fd, bytes, width, reg) == ssize_t(width);
}

void closePciConfigFiles() {
    for (auto& [key, fd] : openFiles) close(fd);
    openFiles.clear();
}

}  // namespace linux_platform
