// A stand-in for the real system the Linux platform reaches: a sysfs tree of
// PCI functions in a temporary folder, a regular file as /dev/mem, a port
// backend that records every cycle, and a restart that only counts.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hw/platform.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/byte_buffers.h"

namespace linux_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tarnvel-linux-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        path_ = mkdtemp(name.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) { return testbytes::fileText(path); }

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A 256-byte configuration header: IDs, class code, capability list, and a
// recognisable pattern everywhere else.
inline std::string configSpace(uint16_t vendor, uint16_t device, uint8_t baseClass,
                               size_t size = 256) {
    std::string config(size, '\0');
    for (size_t i = 0; i < size; ++i) config[i] = char(i ^ 0x5A);
    auto put = [&](size_t at, uint8_t value) { if (at < size) config[at] = char(value); };
    put(0, uint8_t(vendor)); put(1, uint8_t(vendor >> 8));
    put(2, uint8_t(device)); put(3, uint8_t(device >> 8));
    put(0x0B, baseClass);
    put(0x34, 0x50);                  // capabilities: power management,
    put(0x50, 0x01); put(0x51, 0x58); // then PCI Express, then the end
    put(0x58, 0x10); put(0x59, 0x00);
    return config;
}

struct FakeDevice {
    const char* name;  // the sysfs folder
    uint16_t vendor, device;
    uint8_t baseClass;
};

// Created out of PCI order, with a second domain and a stray entry, which
// the platform must sort out and pass over.
constexpr FakeDevice kFakeDevices[] = {
    {"0000:01:00.0", 0x1002, 0x5159, 0x03},
    {"0000:00:00.0", 0x8086, 0x1237, 0x06},
    {"0000:00:02.0", 0x1002, 0x5159, 0x03},
    {"0000:01:00.1", 0x1002, 0x5179, 0x03},
    {"0001:00:00.0", 0x1002, 0x5159, 0x03},
};

class FakePorts final : public linux_platform::PortBackend {
public:
    struct Cycle {
        bool out;
        unsigned width;
        uint16_t port;
        uint32_t value;
        bool operator==(const Cycle&) const = default;
    };
    bool allowed = true;
    int refusal = EPERM;  // errno of a refused iopl
    uint8_t nextIn = 0x20;
    std::vector<Cycle> cycles;

    bool raisePrivilege() override {
        if (!allowed) errno = refusal;
        return allowed;
    }
    uint8_t inByte(uint16_t port) override { cycles.push_back({false, 1, port, nextIn}); return nextIn; }
    uint16_t inWord(uint16_t port) override { cycles.push_back({false, 2, port, 0}); return 0; }
    uint32_t inDword(uint16_t port) override { cycles.push_back({false, 4, port, 0}); return 0; }
    void outByte(uint16_t port, uint8_t v) override { cycles.push_back({true, 1, port, v}); }
    void outWord(uint16_t port, uint16_t v) override { cycles.push_back({true, 2, port, v}); }
    void outDword(uint16_t port, uint32_t v) override { cycles.push_back({true, 4, port, v}); }
};

inline void PrintTo(const FakePorts::Cycle& c, std::ostream* os) {
    *os << (c.out ? "out" : "in") << c.width << "(" << std::hex << c.port << ", " << c.value << ")";
}

// DPMI 0800h: maps `size` bytes at `physical`; the linear address, or the
// error code in AX when the carry is set.
struct Mapped {
    bool ok;
    uint32_t linear;
    uint16_t error;
};

inline Mapped dpmiMap(uint32_t physical, uint32_t size) {
    platform::Registers regs;
    regs.eax = 0x0800;
    regs.ebx = physical >> 16;
    regs.ecx = physical & 0xFFFF;
    regs.esi = size >> 16;
    regs.edi = size & 0xFFFF;
    platform::intCall(0x31, regs);
    return {!regs.carry, (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF), uint16_t(regs.eax)};
}

// DPMI 0801h: frees the mapping at `linear`.
inline platform::Registers dpmiUnmap(uint32_t linear) {
    platform::Registers regs;
    regs.eax = 0x0801;
    regs.ebx = linear >> 16;
    regs.ecx = linear & 0xFFFF;
    platform::intCall(0x31, regs);
    return regs;
}

constexpr uint64_t kPhysicalMemorySize = 0x300000;

// Every system path pointed into a temporary folder.
class LinuxPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(sysfs());
        for (const FakeDevice& d : kFakeDevices) {
            fs::create_directory(sysfs() / d.name);
            writeFile(sysfs() / d.name / "config", configSpace(d.vendor, d.device, d.baseClass));
        }
        writeFile(sysfs() / "not-a-device", "");
        writeFile(physicalMemory(), "");  // the mapping tests fill it
        settings.pciDevices = sysfs().string();
        settings.physicalMemory = physicalMemory().string();
        settings.runLock = (folder.path() / "tarnvel.lock").string();
        settings.ports = &ports;
        settings.restart = [this] { ++restarts; };
        settings.setLeds = [this](unsigned long value) { leds.push_back(value); };
        linux_platform::configure(settings);
    }
    void TearDown() override { linux_platform::configure({}); }

    fs::path sysfs() const { return folder.path() / "devices"; }
    fs::path physicalMemory() const { return folder.path() / "mem"; }
    std::string config(const char* device) const { return readFile(sysfs() / device / "config"); }

    // Byte i of the stand-in for physical memory is a function of i, so a
    // read at the wrong offset shows.
    static uint8_t memoryByte(uint64_t physical) { return uint8_t(physical * 7 + (physical >> 12)); }
    void makePhysicalMemory() const {
        // Made once, written anew for each test.
        static const std::string bytes = [] {
            std::string made(kPhysicalMemorySize, '\0');
            char* out = made.data();
            for (uint64_t i = 0; i < kPhysicalMemorySize; ++i) out[i] = char(memoryByte(i));
            return made;
        }();
        writeFile(physicalMemory(), bytes);
    }
    std::string physicalBytes(uint64_t at, size_t length) const {
        std::string bytes(length, '\0');
        int fd = open(physicalMemory().c_str(), O_RDONLY);
        ssize_t got = pread(fd, bytes.data(), length, off_t(at));
        close(fd);
        bytes.resize(got < 0 ? 0 : size_t(got));
        return bytes;
    }

    TempFolder folder;
    FakePorts ports;
    linux_platform::Settings settings;
    int restarts = 0;
    std::vector<unsigned long> leds;
};

}  // namespace linux_test
