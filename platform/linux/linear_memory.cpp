// The program's 32-bit linear address space. The first megabyte is a copy kept
// in memory (the BIOS data area, byte 417h): real low memory belongs to the
// kernel. Physical memory mapped for DPMI 0800h is an mmap of /dev/mem, handed
// out at linear addresses of our own from 10000000h up.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

constexpr uint64_t kLowMemorySize = 0x100000;
constexpr uint64_t kFirstMapping = 0x10000000;
constexpr uint64_t kLinearEnd = 0x100000000;

struct Mapping {
    uint32_t linear;  // handed out: the requested byte
    uint64_t base;    // linear address of the first mapped page
    uint64_t length;  // whole pages
    void* host;
};

std::vector<uint8_t> lowMemory;
std::vector<Mapping> mappings;  // by ascending base
bool strayReported = false;

uint64_t pageSize() { return uint64_t(sysconf(_SC_PAGESIZE)); }

// The lowest free stretch of `length` bytes, one unmapped page kept between
// neighbours so that running off the end of one mapping never hits the next.
bool findLinearSpace(uint64_t length, uint64_t& base, size_t& position) {
    uint64_t candidate = kFirstMapping;
    for (position = 0; position < mappings.size(); ++position) {
        if (candidate + length + pageSize() <= mappings[position].base) break;
        candidate = mappings[position].base + mappings[position].length + pageSize();
    }
    base = candidate;
    return candidate + length <= kLinearEnd;
}

// The host byte behind `size` bytes at `linear`, or nullptr when they are
// not all in the first megabyte or in one mapping.
volatile uint8_t* hostAddress(uint32_t linear, unsigned size) {
    uint64_t first = linear, end = first + size;
    if (end <= kLowMemorySize) {
        if (lowMemory.empty()) lowMemory.assign(kLowMemorySize, 0);
        return lowMemory.data() + first;
    }
    for (const Mapping& m : mappings)
        if (first >= m.base && end <= m.base + m.length)
            return static_cast<volatile uint8_t*>(m.host) + (first - m.base);
    if (!strayReported) {
        std::fprintf(stderr, "tarnvel: access outside any mapping at linear address %08Xh\n", linear);
        strayReported = true;
    }
    return nullptr;
}

// Device registers want one access of the full width, aligned or not; the
// packed wrapper gives that without a misaligned-pointer cast.
template <typename T>
struct __attribute__((packed)) Unaligned {
    T value;
};

template <typename T>
T readAt(uint32_t linear) {
    volatile uint8_t* host = hostAddress(linear, sizeof(T));
    if (!host) return T(~T(0));
    return reinterpret_cast<volatile Unaligned<T>*>(host)->value;
}

template <typename T>
void writeAt(uint32_t linear, T value) {
    volatile uint8_t* host = hostAddress(linear, sizeof(T));
    if (host) reinterpret_cast<volatile Unaligned<T>*>(host)->value = value;
}

}  // namespace

bool mapPhysical(uint64_t physical, uint32_t size, uint32_t& linear) {
    if (size == 0) return false;
    uint64_t offset = physical % pageSize();
    uint64_t length = (offset + size + pageSize() - 1) / pageSize() * pageSize();
    uint64_t base;
    size_t position;
    if (!findLinearSpace(length, base, position)) return false;

    const std::string& path = settings().physicalMemory;
    int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    void* host = fd < 0 ? MAP_FAILED
                        : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                               off_t(physical - offset));
    int error = errno;
    if (fd >= 0) close(fd);
    if (host == MAP_FAILED) {
        std::fprintf(stderr, "tarnvel: cannot map physical address %08llXh from %s: %s\n",
                     static_cast<unsigned long long>(physical), path.c_str(), std::strerror(error));
        return false;
    }
    linear = uint32_t(base + offset);
    mappings.insert(mappings.begin() + position, {linear, base, length, host});
    return true;
}

bool unmapPhysical(uint32_t linear) {
    for (auto m = mappings.begin(); m != mappings.end(); ++m) {
        if (m->linear != linear) continue;
        munmap(m->host, m->length);
        mappings.erase(m);
        return true;
    }
    return false;
}

void resetLinearMemory() {
    for (const Mapping& m : mappings) munmap(m.host, m.length);
    mappings.clear();
    lowMemory.assign(kLowMemorySize, 0);
    strayReported = false;
}

}  // namespace linux_platform

namespace platform {

using linux_platform::readAt;
using linux_platform::writeAt;

uint8_t readByte(uint32_t linear) { return readAt<uint8_t>(linear); }
uint16_t readWord(uint32_t linear) { return readAt<uint16_t>(linear); }
uint32_t readDword(uint32_t linear) { return readAt<uint32_t>(linear); }
void writeByte(uint32_t linear, uint8_t value) { writeAt<uint8_t>(linear, value); }
void writeWord(uint32_t linear, uint16_t value) { writeAt<uint16_t>(linear, value); }
void writeDword(uint32_t linear, uint32_t value) { writeAt<uint32_t>(linear, value); }

void readBlock(uint32_t linear, void* destination, uint32_t length) {
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < length; ++i) out[i] = readByte(linear + i);
}

void writeBlock(uint32_t linear, const void* source, uint32_t length) {
    auto* in = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < length; ++i) writeByte(linear + i, in[i]);
}

}  // namespace platform
