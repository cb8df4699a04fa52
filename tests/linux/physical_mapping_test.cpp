// DPMI 0800h/0801h over a regular file standing in for /dev/mem, the
// accesses at the linear addresses handed out, and the first megabyte that
// is kept in memory.
#include <unistd.h>

#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

class PhysicalMappingTest : public LinuxPlatformTest {
protected:
    // The base SetUp must come first: it writes an empty memory file, which would wipe the 3 MB
    // made here.
    void SetUp() override {
        LinuxPlatformTest::SetUp();
        makePhysicalMemory();
    }
    // Little-endian, lowest address in the low byte: 0x201234 holds 6D 74 7B 82, giving
    // 0x827B746D.
    uint32_t expectedDword(uint64_t physical) {
        return uint32_t(memoryByte(physical)) | uint32_t(memoryByte(physical + 1)) << 8 |
               uint32_t(memoryByte(physical + 2)) << 16 | uint32_t(memoryByte(physical + 3)) << 24;
    }
};

struct OffsetCase {
    uint32_t physical;
    uint32_t size;
};
// Each range must end within the 0x300000 bytes of the file and be at least 7 bytes long, because
// the test reads a dword at offset 3.
const OffsetCase kOffsetCases[] = {
    {0x200000, 0x20000},   // page aligned, the program's 128 KB
    {0x201234, 0x20000},   // not aligned: the linear address points at the byte asked for
    {0x100FF0, 0x10},      // a few bytes just below a page end
    {0x0C0000, 0x20000},   // below 1 MB: still physical memory, not the kept copy
};

TEST_F(PhysicalMappingTest, LinearAddressPointsAtTheRequestedByte) {
    long page = sysconf(_SC_PAGESIZE);
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.physical);
        Mapped m = dpmiMap(c.physical, c.size);
        ASSERT_TRUE(m.ok);
        EXPECT_GE(m.linear, 0x10000000u);
        // The offset within the page survives the mapping: with 4 KB pages, 0x201234 gives a
        // linear address ending in 234h.
        EXPECT_EQ(m.linear % page, c.physical % page);
        EXPECT_EQ(platform::readByte(m.linear), memoryByte(c.physical));
        EXPECT_EQ(platform::readByte(m.linear + c.size - 1), memoryByte(c.physical + c.size - 1));
        EXPECT_EQ(platform::readDword(m.linear), expectedDword(c.physical));
        EXPECT_EQ(platform::readWord(m.linear + 1), uint16_t(expectedDword(c.physical + 1)));
        EXPECT_EQ(platform::readDword(m.linear + 3), expectedDword(c.physical + 3));
    }
}

TEST_F(PhysicalMappingTest, WritesGoThroughToPhysicalMemory) {
    Mapped m = dpmiMap(0x201234, 0x20000);
    ASSERT_TRUE(m.ok);
    platform::writeDword(m.linear + 8, 0xDEADBEEF);
    platform::writeWord(m.linear + 13, 0xA55A);  // unaligned
    platform::writeByte(m.linear + 0x1FFFF, 0x42);
    const uint8_t block[] = {1, 2, 3};
    platform::writeBlock(m.linear + 0x100, block, sizeof block);
    // Read from the file and not through the mapping, so writes that stayed in a private copy
    // would fail here.
    EXPECT_EQ(physicalBytes(0x201234 + 8, 4), "\xEF\xBE\xAD\xDE");
    EXPECT_EQ(physicalBytes(0x201234 + 13, 2), "\x5A\xA5");
    EXPECT_EQ(physicalBytes(0x201234 + 0x1FFFF, 1), "\x42");
    EXPECT_EQ(physicalBytes(0x201234 + 0x100, 3), "\x01\x02\x03");
    // Byte 12 lies between the dword at 8 to 11 and the word at 13 to 14, so neither write may
    // reach it.
    EXPECT_EQ(physicalBytes(0x201234 + 12, 1), std::string(1, char(memoryByte(0x201234 + 12))));
    uint8_t back[3] = {};
    platform::readBlock(m.linear + 0x100, back, sizeof back);
    EXPECT_EQ(std::string(back, back + 3), "\x01\x02\x03");
}

TEST_F(PhysicalMappingTest, MappingsDoNotOverlapAndUnmapReleasesOnlyOne) {
    Mapped first = dpmiMap(0x200000, 0x20000);
    Mapped second = dpmiMap(0x200000, 0x20000);  // the same memory twice
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_TRUE(second.linear >= first.linear + 0x20000 || first.linear >= second.linear + 0x20000);
    platform::writeByte(first.linear + 5, 0x99);
    EXPECT_EQ(platform::readByte(second.linear + 5), 0x99);

    EXPECT_FALSE(dpmiUnmap(first.linear).carry);
    EXPECT_EQ(platform::readDword(first.linear), 0xFFFFFFFFu);  // no longer mapped
    platform::writeByte(first.linear + 6, 0x11);                // dropped
    // The second mapping still shows the file's own 0x2A, so the write through the freed address
    // reached nothing.
    EXPECT_EQ(platform::readByte(second.linear + 6), memoryByte(0x200006));
    EXPECT_EQ(platform::readByte(second.linear + 5), 0x99);
}

TEST_F(PhysicalMappingTest, UnmapTakesOnlyAddressesHandedOut) {
    Mapped m = dpmiMap(0x201234, 0x100);
    ASSERT_TRUE(m.ok);
    // Only the exact address dpmiMap returned frees a mapping. The refused call must leave it
    // usable, which the read below checks.
    platform::Registers inside = dpmiUnmap(m.linear + 4);
    EXPECT_TRUE(inside.carry);
    EXPECT_EQ(inside.eax & 0xFFFF, 0x8025u);
    EXPECT_EQ(platform::readByte(m.linear), memoryByte(0x201234));
    EXPECT_FALSE(dpmiUnmap(m.linear).carry);
    EXPECT_TRUE(dpmiUnmap(m.linear).carry);  // twice
}

TEST_F(PhysicalMappingTest, AccessRunningOffTheEndOfAMappingReadsAllOnes) {
    Mapped m = dpmiMap(0x200000, 0x1000);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(platform::readDword(m.linear + 0xFFC), expectedDword(0x200FFC));
    // Two of the four bytes, F2 and F9, are still inside the mapping, yet the whole dword reads as
    // ones. The file goes on past this point, so the limit is the mapping's size.
    EXPECT_EQ(platform::readDword(m.linear + 0xFFE), 0xFFFFFFFFu);
}

TEST_F(PhysicalMappingTest, FailedMappingsSetCarry) {
    Mapped empty = dpmiMap(0x200000, 0);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, 0x8021);

    settings.physicalMemory = (folder.path() / "no-such-memory").string();
    // The new path takes effect only through configure.
    linux_platform::configure(settings);
    EXPECT_FALSE(dpmiMap(0x200000, 0x20000).ok);
}

// The file holds 0xA1 at 0x417, so reading 0 there shows that unmapped low addresses do not come
// from physical memory. The dword at 0xFFFFC fills the last four bytes of the megabyte.
TEST_F(PhysicalMappingTest, FirstMegabyteIsKeptInMemory) {
    EXPECT_EQ(platform::readByte(0x417), 0);  // as at power-up
    platform::writeByte(0x417, 0x70);
    platform::writeDword(0xFFFFC, 0x01020304);
    EXPECT_EQ(platform::readByte(0x417), 0x70);
    EXPECT_EQ(platform::readDword(0xFFFFC), 0x01020304u);
    EXPECT_EQ(physicalBytes(0x417, 1), std::string(1, char(memoryByte(0x417))));

    linux_platform::configure(settings);
    EXPECT_EQ(platform::readByte(0x417), 0);
}

TEST_F(PhysicalMappingTest, UnknownDpmiFunctionsSetCarry) {
    platform::Registers regs;
    regs.eax = 0x0500;
    platform::intCall(0x31, regs);
    EXPECT_TRUE(regs.carry);
    // The error code is in AX alone, so the upper half of EAX is masked off.
    EXPECT_EQ(regs.eax & 0xFFFF, 0x8001u);
}

}  // namespace
}  // namespace linux_test
