// Whether the program owns the machine, the Linux form of running at
// privilege level 0 under DOS: it may issue port cycles, map physical memory
// for reading and writing, and reach all of PCI configuration space.
//
// Owning the machine also means running as root, and root reads
// vevederu.cfg, BNDN.INI and BIOS files from the current folder and writes its
// result files there. So the current folder must be one that nobody but root,
// the effective user and the user behind sudo can write to: anyone else could
// plant a configuration whose register scripts root then writes into the
// card, a BNDN.INI that picks another card to flash, or a link in the place
// of a result file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

bool owned = false;
// The line that refuses the current folder; empty when it is safe.
std::string folderRefusal;
// errno of the step that refused ownership.
int refusalError = 0;

bool refuse(std::string* reason, const std::string& why) {
    refusalError = errno;
    if (reason) *reason = why;
    owned = false;
    folderRefusal.clear();
    return false;
}

// The selected lockdown mode ("[integrity]", "[confidentiality]") when the
// kernel is locked down; empty when it is not, or says nothing.
std::string lockdownMode() {
    std::FILE* file = std::fopen(settings().lockdown.c_str(), "r");
    if (file == nullptr) return "";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return "";
    for (const char* mode : {"[integrity]", "[confidentiality]"})
        if (std::strstr(line, mode) != nullptr) return mode;
    return "";
}

// What the user can do about the refusal, by its cause; empty when no
// cause is known.
std::string adviceForRefusal() {
    const std::string& name = settings().programName;
    if (geteuid() != 0) return "run " + name + " as root, for example with sudo";
    if (std::string mode = lockdownMode(); !mode.empty())
        return "the kernel is locked down " + mode +
               ", which refuses port and physical-memory access; it is usually Secure Boot that locks it:"
               " switch Secure Boot off in the firmware";
    if (refusalError == ENOSYS)
        return "this kernel has no port access (built without CONFIG_X86_IOPL_IOPERM); boot a kernel built"
               " with it";
    return "";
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

// The user who ran `sudo tarnvel`, as sudo leaves it in SUDO_UID; none when
// the variable is absent or not a plain user number.
std::optional<uid_t> sudoUser() {
    const char* text = std::getenv("SUDO_UID");
    if (text == nullptr) return std::nullopt;
    const char* end = text + std::strlen(text);
    unsigned long long uid = 0;
    auto [stop, error] = std::from_chars(text, end, uid);
    if (error != std::errc() || stop != end || text == end) return std::nullopt;
    // (uid_t)-1 stands for no user at all.
    if (uid >= static_cast<unsigned long long>(static_cast<uid_t>(-1))) return std::nullopt;
    return static_cast<uid_t>(uid);
}

bool trustedUser(uid_t uid) { return uid == 0 || uid == geteuid() || sudoUser() == uid; }

// A folder name comes from whoever made the folder: bytes a terminal would
// act on are shown as \xNN.
std::string printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

std::string currentFolderName() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.string();
}

// The group bits of the mode also carry the mask of a POSIX ACL, so a write
// right given there to a named user or group shows as group write. An owner
// other than the trusted users could give themselves the write right at any
// time.
void checkCurrentFolder() {
    folderRefusal.clear();
    struct stat folder;
    std::string problem;
    if (stat(".", &folder) != 0)
        problem = std::strerror(errno);
    else if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !trustedUser(folder.st_uid))
        problem = "users other than root and you can write to this folder";
    if (problem.empty()) return;
    const std::string& name = settings().programName;
    folderRefusal = name + ": " + printable(currentFolderName()) + ": " + problem + "; run " + name +
                    " in a folder only root can write, for example a fresh one under root's home\n";
}

}  // namespace

bool checkOwnership(std::string* reason) {
    owned = false;
    folderRefusal.clear();
    if (!ports().raisePrivilege()) return refuse(reason, failure("iopl(3)"));
    const std::string& memory = settings().physicalMemory;
    int fd = open(memory.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return refuse(reason, failure(memory));
    close(fd);
    if (!configSpaceReachable(reason)) return false;
    checkCurrentFolder();
    owned = true;
    return true;
}

std::string refusalLine(const std::string& reason) {
    std::string advice = adviceForRefusal();
    return settings().programName + ": cannot own the machine: " + reason + (advice.empty() ? "" : "; " + advice) +
           " (see README.md, installed as " TARNVEL_README ")\n";
}

bool machineOwned() { return owned; }

void resetOwnership() {
    owned = false;
    folderRefusal.clear();
}

}  // namespace linux_platform

namespace platform {

// The program refuses to run unless this is 0; 3 is an ordinary process.
// The program asks right after its banner: a machine owned from an unsafe
// folder ends the run there, before the program has read or written a file,
// while a machine not owned keeps the program's own refusal text. An owned
// machine is then taken for this run alone, before any hardware access.
unsigned stackPrivilege() {
    if (!linux_platform::machineOwned()) return 3;
    if (!linux_platform::folderRefusal.empty()) {
        std::fflush(stdout);
        std::fputs(linux_platform::folderRefusal.c_str(), stderr);
        exitProgram(1);
    }
    std::string lockProblem;
    if (!linux_platform::takeRunLock(lockProblem)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", linux_platform::settings().programName.c_str(), lockProblem.c_str());
        exitProgram(1);
    }
    return 0;
}

}  // namespace platform
