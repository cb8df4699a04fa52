// The real PC under Linux: what the platform reaches and how to point it
// elsewhere. The defaults are the real system; tests replace the paths, the
// terminal and the port backend so they run without root and touch no hardware.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace linux_platform {

// Where raw port cycles go. The real backend raises the I/O privilege with
// iopl(3) and issues in/out instructions.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    // Asks for the right to issue port cycles; false when refused.
    virtual bool raisePrivilege() = 0;
    virtual uint8_t inByte(uint16_t port) = 0;
    virtual uint16_t inWord(uint16_t port) = 0;
    virtual uint32_t inDword(uint16_t port) = 0;
    virtual void outByte(uint16_t port, uint8_t value) = 0;
    virtual void outWord(uint16_t port, uint16_t value) = 0;
    virtual void outDword(uint16_t port, uint32_t value) = 0;
};

// The in/out instructions of the processor.
PortBackend& rawPorts();

struct Settings {
    // The name the platform's refusals begin with (tarnvel, tarnvel-capture).
    std::string programName = "tarnvel";
    // The kernel's lockdown mode, the selected one in brackets.
    std::string lockdown = "/sys/kernel/security/lockdown";
    // One folder a PCI function, named "0000:bb:dd.f", each with a "config" file.
    std::string pciDevices = "/sys/bus/pci/devices";
    // The lock file of one run at a time, taken before any hardware access.
    std::string runLock = "/run/tarnvel.lock";
    // Physical memory, mapped for DPMI 0800h.
    std::string physicalMemory = "/dev/mem";
    // Keys come from here; -1: the controlling terminal.
    int keyboardFd = -1;
    // The video BIOS writes here.
    int videoFd = STDOUT_FILENO;
    // Maps `length` bytes of the open physical memory file from `offset`;
    // MAP_FAILED with errno set when refused. Empty: mmap, shared, read and write.
    std::function<void*(int fd, uint64_t offset, uint64_t length)> mapPages;
    // Replaces the write of `width` bytes at `reg` of a function's sysfs
    // "config" file, open as `fd`; true when all were written. Empty: pwrite.
    // (A test gives a fake device the bits that read back as its own, such
    // as a BAR's size.)
    std::function<bool(int fd, unsigned reg, const uint8_t* bytes, unsigned width)> writeConfig;
    // nullptr: rawPorts().
    PortBackend* ports = nullptr;
    // Replaces the kernel's restart (sync, then reboot).
    std::function<void()> restart;
    // Replaces the KDSETLED call on the keyboard terminal; receives the
    // KDSETLED argument (bit 0 Scroll, 1 Num, 2 Caps; FFh gives the LEDs
    // back to the keyboard).
    std::function<void(unsigned long)> setLeds;
};

// Starts over with these settings: terminal restored, mappings released,
// files closed, the first megabyte, vectors and cursor as at power-up.
void configure(const Settings& settings);
const Settings& settings();
PortBackend& ports();

// Whether the program owns the machine: port privilege, physical memory open
// for reading and writing, PCI configuration space readable and writable.
// Records the answer for stackPrivilege(); on refusal `reason` says why.
bool checkOwnership(std::string* reason = nullptr);

// The stderr line after the program's own refusal text when the check above
// refused: the reason and, by its cause, what to do about it (run as root;
// a kernel without port access; a locked-down kernel) and where the README
// is installed.
std::string refusalLine(const std::string& reason);

// Puts the terminal and the keyboard LEDs back as they were before the
// program took them. Safe to call at any time and more than once.
void restoreConsole();

}  // namespace linux_platform
