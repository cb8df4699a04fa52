// The program's 32-bit linear address space. The first megabyte is a copy kept
// in memory (the BIOS data area, byte 417h): real low memory belongs to the
// kernel. Physical memory mapped for DPMI 0800h is an mmap of /dev/mem, handed
// out at linear addresses of our own from 10000000h up.
//
// The program asks for a fixed 128 KB from the start of a BAR, which may be
// far larger than the BAR itself. Beyond the BAR the bus may hold a neighbour
// that a driver or the firmware claimed (an IOAPIC right above a 16 KB
// register BAR), and a kernel with strict /dev/mem refuses a mapping that
// touches it. So when the address lies in a device's resource, only the pages
// of that resource are mapped; the rest of the request behaves as an address
// nobody decodes: reads give all ones, writes go nowhere.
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
    uint32_t linear;      // handed out: the requested byte
    uint64_t base;        // linear address of the first page of the request
    uint64_t length;      // the whole request, in whole pages
    uint64_t hostBase;    // linear address of the first page mapped from memory
    uint64_t hostLength;  // the pages mapped from memory, within the request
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

enum class Reach { Host, Floating, Stray };

// Where `size` bytes at `linear` go: memory at `host`, or an unclaimed bus
// address of a mapping (part or all of the bytes past the device's pages),
// or nowhere the program was given.
Reach reach(uint32_t linear, unsigned size, volatile uint8_t*& host) {
    uint64_t first = linear, end = first + size;
    if (end <= kLowMemorySize) {
        if (lowMemory.empty()) lowMemory.assign(kLowMemorySize, 0);
        host = lowMemory.data() + first;
        return Reach::Host;
    }
    for (const Mapping& m : mappings) {
        if (first < m.base || end > m.base + m.length) continue;
        if (first >= m.hostBase && end <= m.hostBase + m.hostLength) {
            host = static_cast<volatile uint8_t*>(m.host) + (first - m.hostBase);
            return Reach::Host;
        }
        return Reach::Floating;
    }
    if (!strayReported) {
        std::fprintf(stderr, "tarnvel: access outside any mapping at linear address %08Xh\n", linear);
        strayReported = true;
    }
    return Reach::Stray;
}

// Device registers want one access of the full width, aligned or not; the
// packed wrapper gives that without a misaligned-pointer cast.
template <typename T>
struct __attribute__((packed)) Unaligned {
    T value;
};

uint8_t readOneByte(uint32_t linear);
void writeOneByte(uint32_t linear, uint8_t value);

// An access that starts on the device's last page and ends past it takes its
// bytes one by one, each from wherever it lies.
template <typename T>
T readAt(uint32_t linear) {
    volatile uint8_t* host = nullptr;
    switch (reach(linear, sizeof(T), host)) {
    case Reach::Host: return reinterpret_cast<volatile Unaligned<T>*>(host)->value;
    case Reach::Stray: return T(~T(0));
    case Reach::Floating: break;
    }
    T value = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) value |= T(T(readOneByte(linear + i)) << (8 * i));
    return value;
}

template <typename T>
void writeAt(uint32_t linear, T value) {
    volatile uint8_t* host = nullptr;
    switch (reach(linear, sizeof(T), host)) {
    case Reach::Host: reinterpret_cast<volatile Unaligned<T>*>(host)->value = value; return;
    case Reach::Stray: return;
    case Reach::Floating: break;
    }
    if (sizeof(T) == 1) return;
    for (unsigned i = 0; i < sizeof(T); ++i) writeOneByte(linear + i, uint8_t(value >> (8 * i)));
}

uint8_t readOneByte(uint32_t linear) {
    volatile uint8_t* host = nullptr;
    return reach(linear, 1, host) == Reach::Host ? *host : 0xFF;
}

void writeOneByte(uint32_t linear, uint8_t value) {
    volatile uint8_t* host = nullptr;
    if (reach(linear, 1, host) == Reach::Host) *host = value;
}

void* mapPages(int fd, uint64_t offset, uint64_t length) {
    if (settings().mapPages) return settings().mapPages(fd, offset, length);
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
}

}  // namespace

bool mapPhysical(uint64_t physical, uint32_t size, uint32_t& linear) {
    if (size == 0) return false;
    const uint64_t page = pageSize();
    uint64_t offset = physical % page;
    uint64_t first = physical - offset;
    uint64_t length = (offset + size + page - 1) / page * page;
    uint64_t base;
    size_t position;
    if (!findLinearSpace(length, base, position)) return false;

    // The pages of the request that the device's resource covers; a request
    // in no device's resource is mapped whole, as it always was.
    uint64_t hostFirst = first, hostLength = length;
    PhysicalRange device;
    bool inDevice = deviceResourceHolding(physical, device);
    if (inDevice) {
        uint64_t devicePages = device.last / page - first / page + 1;  // from `first` on
        if (devicePages < length / page) hostLength = devicePages * page;
    }

    const std::string& path = settings().physicalMemory;
    int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    void* host = fd < 0 ? MAP_FAILED : mapPages(fd, hostFirst, hostLength);
    int error = errno;
    if (fd >= 0) close(fd);
    if (host == MAP_FAILED) {
        std::fprintf(stderr, "tarnvel: cannot map physical address %08llXh from %s: %s%s\n",
                     static_cast<unsigned long long>(physical), path.c_str(), std::strerror(error),
                     inDevice ? " (the card's own memory: unload its driver or boot with"
                                " iomem=relaxed, see README)"
                              : "");
        return false;
    }
    linear = uint32_t(base + offset);
    mappings.insert(mappings.begin() + position,
                    {linear, base, length, base + (hostFirst - first), hostLength, host});
    return true;
}

bool unmapPhysical(uint32_t linear) {
    for (auto m = mappings.begin(); m != mappings.end(); ++m) {
        if (m->linear != linear) continue;
        munmap(m->host, m->hostLength);
        mappings.erase(m);
        return true;
    }
    return false;
}

void resetLinearMemory() {
    for (const Mapping& m : mappings) munmap(m.host, m.hostLength);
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
