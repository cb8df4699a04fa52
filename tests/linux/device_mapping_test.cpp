// DPMI 0800h for an address inside a PCI device's memory: only the pages of
// that device's resource (from the sysfs resource tables) are mapped from
// /dev/mem, the rest of the request reads all ones and drops writes, so a
// claimed neighbour right above a small BAR never makes the mapping fail.
#include <sys/mman.h>

#include <cerrno>
#include <utility>

#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

// Calls interrupt 31h functions 0800h and 0801h and checks which physical pages stand behind the
// linear range that comes back. SetUp writes the resource tables and the patterned memory file,
// then installs a mapPages hook that logs each request in calls and fails the ones that touch
// refused. The tests compare that log with the pages they expect, then read and write through the
// linear address and look at the file itself for what landed. The log only grows, so a test that
// maps in a loop has to clear it before each case.
constexpr uint64_t kIoResource = 0x101, kMemoryResource = 0x200, kPrefetchable = 0x2200;

// The end is the last address inside the resource, not one past it, so callers pass start + size -
// 1. A line takes 57 characters, which fits the buffer.
std::string resourceLine(uint64_t start, uint64_t end, uint64_t flags) {
    char line[80];
    std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n",
                  static_cast<unsigned long long>(start), static_cast<unsigned long long>(end),
                  static_cast<unsigned long long>(flags));
    return line;
}
// Holds the place of an unused resource, so the lines after it keep their position in the table.
std::string unusedLine() { return resourceLine(0, 0, 0); }

// The card: a 16 KB register BAR with a claimed neighbour (an IOAPIC-like
// page) right above it, a 2 KB BAR, and a 128 KB ROM BAR. Its I/O BAR and
// the bridge's memory window cover addresses too, but neither is memory the
// device itself decodes.
constexpr uint64_t kRegisters = 0x1F0000, kNeighbour = 0x1F4000, kSmallBar = 0x2C0000,
                   kRom = 0x220000, kWindowOnly = 0x200000, kIoOnly = 0x180000;

class DeviceMappingTest : public LinuxPlatformTest {
protected:
    // The base SetUp has to run first, since it creates the device folders that the tables are
    // written into and fills in settings.
    void SetUp() override {
        LinuxPlatformTest::SetUp();
        makePhysicalMemory();
        writeFile(sysfs() / "0000:01:00.0" / "resource",
                  resourceLine(kRegisters, kRegisters + 0x3FFF, kMemoryResource) +
                      resourceLine(kIoOnly, kIoOnly + 0xFFFF, kIoResource) +
                      resourceLine(kSmallBar, kSmallBar + 0x7FF, kMemoryResource) + unusedLine() +
                      unusedLine() + unusedLine() +
                      resourceLine(kRom, kRom + 0x1FFFF, kPrefetchable));
        // The bridge's own seven resources are unused and its windows follow them. The memory
        // window 1E0000h..20FFFFh spans the card's registers, the neighbour and kWindowOnly, so a
        // lookup that took windows for device memory would give wrong lengths in the tests below.
        std::string bridge;
        for (int i = 0; i < 7; ++i) bridge += unusedLine();
        bridge += resourceLine(0, 0xFFF, 0x100) + resourceLine(0x1E0000, 0x20FFFF, kMemoryResource);
        writeFile(sysfs() / "0000:00:00.0" / "resource", bridge);
        refused = {kNeighbour, kNeighbour + 0x1000};
        settings.mapPages = [this](int fd, uint64_t offset, uint64_t length) -> void* {
            calls.push_back({offset, length});
            // Both ranges are half-open, so a mapping of 4000h bytes at 1F0000h ends exactly at
            // the neighbour and passes, while one of 20000h bytes overlaps it and fails.
            if (offset < refused.second && offset + length > refused.first) {
                // The refusal test expects the text of this errno in the message, so it must be
                // set before returning.
                errno = EPERM;
                return MAP_FAILED;
            }
            // MAP_SHARED carries writes through to the memory file, where physicalBytes can see
            // them.
            return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
        };
        // The base SetUp configured the platform before the hook existed, so the settings are
        // handed over again.
        linux_platform::configure(settings);
    }

    static std::string untouched(uint64_t at, size_t length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes += char(memoryByte(at + i));
        return bytes;
    }

    std::pair<uint64_t, uint64_t> refused;              // physical, end
    std::vector<std::pair<uint64_t, uint64_t>> calls;  // offset, length
};

struct RangeCase {
    const char* what;
    uint64_t physical;
    uint32_t size;
    uint64_t mappedLength;  // from `physical`'s page
};
// A BAR cuts the mapping at its last page: from 1F2010h the page starts at 1F2000h and the BAR
// ends at 1F4000h, leaving 2000h. The 800h-byte BAR still takes a whole page. The last two
// requests run past their 10000h-byte ranges, so a length of 20000h shows that those ranges were
// ignored.
const RangeCase kRangeCases[] = {
    {"BAR smaller than the request", kRegisters, 0x20000, 0x4000},
    {"from the middle of that BAR", kRegisters + 0x2010, 0x20000, 0x2000},
    {"BAR ending inside a page", kSmallBar, 0x20000, 0x1000},
    {"request inside the ROM BAR", kRom, 0x20000, 0x20000},
    {"request smaller than the BAR", kRom + 0x1000, 0x100, 0x1000},
    {"inside only a bridge window", kWindowOnly, 0x20000, 0x20000},
    {"inside only an I/O resource", kIoOnly, 0x20000, 0x20000},
};

TEST_F(DeviceMappingTest, OnlyTheDevicePagesComeFromMemory) {
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        Mapped m = dpmiMap(uint32_t(c.physical), c.size);
        ASSERT_TRUE(m.ok);
        uint64_t pageStart = c.physical & ~uint64_t(0xFFF);
        EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{pageStart, c.mappedLength}}));

        uint64_t backed = pageStart + c.mappedLength - c.physical;  // bytes from the one asked for
        if (backed > c.size) backed = c.size;
        EXPECT_EQ(platform::readByte(m.linear), memoryByte(c.physical));
        EXPECT_EQ(platform::readByte(m.linear + uint32_t(backed) - 1), memoryByte(c.physical + backed - 1));
        if (backed < c.size) {
            EXPECT_EQ(platform::readByte(m.linear + uint32_t(backed)), 0xFF);
            EXPECT_EQ(platform::readDword(m.linear + c.size - 4), 0xFFFFFFFFu);
            platform::writeDword(m.linear + uint32_t(backed), 0x12345678);
            EXPECT_EQ(platform::readDword(m.linear + uint32_t(backed)), 0xFFFFFFFFu);
            EXPECT_EQ(physicalBytes(c.physical + backed, 4), untouched(c.physical + backed, 4));
        }
        EXPECT_FALSE(dpmiUnmap(m.linear).carry);
    }
}

TEST_F(DeviceMappingTest, AccessAcrossTheLastDevicePageTakesEachByteFromWhereItLies) {
    Mapped m = dpmiMap(uint32_t(kRegisters), 0x20000);
    ASSERT_TRUE(m.ok);
    // Two bytes lie on the device's last page and two beyond it. With the memory pattern the bytes
    // are E5h and ECh, so the double word reads FFFFECE5h and the word one byte further on reads
    // FFECh.
    uint32_t edge = m.linear + 0x3FFE;
    EXPECT_EQ(platform::readDword(edge),
              0xFFFF0000u | uint32_t(memoryByte(kRegisters + 0x3FFF)) << 8 | memoryByte(kRegisters + 0x3FFE));
    EXPECT_EQ(platform::readWord(m.linear + 0x3FFF), 0xFF00u | memoryByte(kRegisters + 0x3FFF));
    // Little-endian order puts D4h and C3h on the device page; B2h and A1h fall in the floating
    // part and vanish.
    platform::writeDword(edge, 0xA1B2C3D4);
    EXPECT_EQ(physicalBytes(kRegisters + 0x3FFE, 2), "\xD4\xC3");
    EXPECT_EQ(physicalBytes(kNeighbour, 2), untouched(kNeighbour, 2));
}

TEST_F(DeviceMappingTest, TheFloatingPartIsNotHandedOutAgain) {
    Mapped registers = dpmiMap(uint32_t(kRegisters), 0x20000);
    Mapped rom = dpmiMap(uint32_t(kRom), 0x20000);
    ASSERT_TRUE(registers.ok && rom.ok);
    // The ranges must be apart over the full 20000h bytes requested, although only the first 4000h
    // of the registers' range have memory behind them.
    EXPECT_TRUE(rom.linear >= registers.linear + 0x20000 || rom.linear + 0x20000 <= registers.linear);
    EXPECT_EQ(platform::readByte(registers.linear + 0x8000), 0xFF);
    EXPECT_EQ(platform::readByte(rom.linear), memoryByte(kRom));
}

struct RefusalCase {
    const char* what;
    uint64_t refusedFirst, physical;
    uint32_t size;
    const char* cause;  // after "from <file>: "
};
const RefusalCase kRefusalCases[] = {
    {"the device's own pages", kRegisters, kRegisters, 0x20000,
     "Operation not permitted (the card's own memory: unload its driver or boot with iomem=relaxed,"
     " see README)"},
    {"memory of no device", kNeighbour, kNeighbour, 0x1000, "Operation not permitted"},
};

TEST_F(DeviceMappingTest, RefusedMappingFailsAndNamesTheCause) {
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.what);
        // The hook reads refused at each call, so moving the range takes effect without a new
        // configure.
        refused = {c.refusedFirst, c.refusedFirst + 0x1000};
        linux_platform::configure(settings);  // the one-time notes start over
        testing::internal::CaptureStderr();
        Mapped m = dpmiMap(uint32_t(c.physical), c.size);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.error, 0x8012);
        char address[16];
        std::snprintf(address, sizeof address, "%08llXh", static_cast<unsigned long long>(c.physical));
        EXPECT_EQ(err, std::string("tarnvel: cannot map physical address ") + address + " from " +
                           physicalMemory().string() + ": " + c.cause + "\n");
    }
}

// A VGA function whose ROM line is the kernel's C0000h shadow (QEMU lists
// every one so): its 64 KB ROM BAR is sized in configuration space, the
// mapping of the 128 KB window ends with the ROM, and 30h is put back.
class ShadowedRomTest : public DeviceMappingTest {
protected:
    static constexpr uint64_t kShadowedRom = 0x240000;
    static constexpr uint32_t kRomBarValue = uint32_t(kShadowedRom) | 1;  // decoding
    static constexpr uint32_t kRomDecodes = 0xFFFF0001;                    // a 64 KB ROM BAR

    void SetUp() override {
        DeviceMappingTest::SetUp();
        std::string table;
        for (int i = 0; i < 6; ++i) table += unusedLine();
        table += resourceLine(0xC0000, 0xDFFFF, 0x212);
        writeFile(sysfs() / "0000:00:02.0" / "resource", table);
        setRomBar("0000:00:02.0", kRomBarValue);
        setRomBar("0000:01:00.0", uint32_t(kRom) | 1);  // sysfs lists this one as it is
        // Every fake function's ROM BAR decodes 64 KB: the bits below stay clear.
        settings.writeConfig = [this](int fd, unsigned reg, const uint8_t* bytes, unsigned width) {
            uint32_t value = 0;
            for (unsigned i = 0; i < width; ++i) value |= uint32_t(bytes[i]) << (8 * i);
            if (reg == 0x30 && width == 4) {
                romBarWrites.push_back(value);
                value &= kRomDecodes;
            }
            uint8_t stored[4];
            for (unsigned i = 0; i < width; ++i) stored[i] = uint8_t(value >> (8 * i));
            return pwrite(fd, stored, width, off_t(reg)) == ssize_t(width);
        };
        linux_platform::configure(settings);
    }

    void setRomBar(const char* function, uint32_t value) const {
        std::string config = readFile(sysfs() / function / "config");
        for (int i = 0; i < 4; ++i) config[0x30 + i] = char(value >> (8 * i));
        writeFile(sysfs() / function / "config", config);
    }

    uint32_t romBar() const {
        const std::string config = readFile(sysfs() / "0000:00:02.0" / "config");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(config[0x30 + i])) << (8 * i);
        return value;
    }

    std::vector<uint32_t> romBarWrites;
};

TEST_F(ShadowedRomTest, WindowEndsWithTheRomTheBarDecodes) {
    Mapped m = dpmiMap(uint32_t(kShadowedRom), 0x20000);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{kShadowedRom, 0x10000}}));
    EXPECT_EQ(romBarWrites, (std::vector<uint32_t>{0xFFFFF800, kRomBarValue}));
    EXPECT_EQ(romBar(), kRomBarValue);
    EXPECT_EQ(platform::readByte(m.linear + 0xFFFF), memoryByte(kShadowedRom + 0xFFFF));
    EXPECT_EQ(platform::readByte(m.linear + 0x10000), 0xFF);
    EXPECT_EQ(platform::readDword(m.linear + 0x1FFFC), 0xFFFFFFFFu);
}

// The sizing writes 30h only for a request that can lie in the ROM BAR, and
// never where sysfs lists the ROM BAR itself.
TEST_F(ShadowedRomTest, OtherRequestsLeaveTheRomBarAlone) {
    // Past the largest ROM a BAR can ask for (16 MB) there is nothing to size.
    for (uint64_t physical : {kRegisters, kRom, kShadowedRom + 0x1000000, kShadowedRom + 0x10000}) {
        SCOPED_TRACE(physical);
        calls.clear();
        Mapped m = dpmiMap(uint32_t(physical), 0x1000);
        ASSERT_TRUE(m.ok);
        EXPECT_FALSE(dpmiUnmap(m.linear).carry);
    }
    // Only the request past the ROM's end asked for the size, and it is no
    // part of the card: mapped whole, as memory of no device.
    EXPECT_EQ(romBarWrites, (std::vector<uint32_t>{0xFFFFF800, kRomBarValue}));
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{kShadowedRom + 0x10000, 0x1000}}));
    EXPECT_EQ(romBar(), kRomBarValue);
}

// The inclusive end is the largest 64-bit value, so adding one to get an exclusive end would wrap
// to 0 and make the resource look empty.
TEST_F(DeviceMappingTest, ResourceReachingTheEndOfTheAddressSpaceCoversTheWholeRequest) {
    writeFile(sysfs() / "0000:01:00.1" / "resource",
              resourceLine(kWindowOnly, ~uint64_t(0), kMemoryResource));
    Mapped m = dpmiMap(uint32_t(kWindowOnly), 0x20000);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{kWindowOnly, 0x20000}}));
}

// The ROM line after the garbage is valid and would cut the mapping to 20000h bytes, so the
// expected 40000h shows that one bad line discards the whole table. The files change after
// configure, so the platform must not have read them before the mapping.
TEST_F(DeviceMappingTest, UnreadableOrMalformedTablesCountAsNoDevice) {
    writeFile(sysfs() / "0000:01:00.0" / "resource", "garbage\n" + resourceLine(kRom, kRom + 0x1FFFF, kMemoryResource));
    writeFile(sysfs() / "0000:00:00.0" / "resource", "");
    Mapped m = dpmiMap(uint32_t(kRom), 0x40000);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{kRom, 0x40000}}));
}

}  // namespace
}  // namespace linux_test
