// Whether the program owns the machine, the Linux form of running at
// privilege level 0 under DOS: it may issue port cycles, map physical memory
// for reading and writing, and reach all of PCI configuration space.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

bool owned = false;

bool refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    owned = false;
    return false;
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// Opening a config file for writing takes root, and reading past the
// standard 64-byte header takes CAP_SYS_ADMIN: both are tried on the first
// function, nothing is written.
bool configSpaceReachable(std::string* reason) {
    std::vector<PciFunction> functions = pciFunctions();
    if (functions.empty()) return refuse(reason, "no PCI functions in " + settings().pciDevices);
    std::string path = pciConfigPath(functions[0].bus, functions[0].devfn);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return refuse(reason, failure(path));
    uint8_t config[256];
    ssize_t got = pread(fd, config, sizeof config, 0);
    close(fd);
    if (got != ssize_t(sizeof config))
        return refuse(reason, path + ": only " + std::to_string(got < 0 ? 0 : got) + " bytes readable");
    return true;
}

}  // namespace

bool checkOwnership(std::string* reason) {
    owned = false;
    if (!ports().raisePrivilege()) return refuse(reason, failure("iopl(3)"));
    const std::string& memory = settings().physicalMemory;
    int fd = open(memory.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return refuse(reason, failure(memory));
    close(fd);
    if (!configSpaceReachable(reason)) return false;
    owned = true;
    return true;
}

bool machineOwned() { return owned; }

void resetOwnership() { owned = false; }

}  // namespace linux_platform

namespace platform {

// The program refuses to run unless this is 0; 3 is an ordinary process.
unsigned stackPrivilege() { return linux_platform::machineOwned() ? 0 : 3; }

}  // namespace platform
