// Configuration mechanism #1 on ports 0CF8h..0CFFh, served from the sysfs
// files: the accesses of the display-card scan, writes, and the all-ones
// answers of an empty slot or a disabled address.
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

constexpr uint32_t address(uint8_t bus, uint8_t device, uint8_t reg) {
    return 0x80000000u | uint32_t(bus) << 16 | uint32_t(device) << 11 | reg;
}

using ConfigMechanismTest = LinuxPlatformTest;

struct PortReadCase {
    uint32_t address;
    uint16_t port;
    unsigned width;
    uint32_t expected;
};
const PortReadCase kPortReadCases[] = {
    {address(0, 2, 0x0B), 0xCFF, 1, 0x03},        // base class, as the scan reads it
    {address(0, 2, 0x08), 0xCFF, 1, 0x03},        // same double word
    {address(0, 2, 0x34), 0xCFC, 1, 0x50},        // capability pointer
    {address(0, 2, 0x51), 0xCFD, 1, 0x58},        // next pointer; low address bits dropped
    {address(0, 2, 0x00), 0xCFC, 2, 0x1002},
    {address(0, 2, 0x00), 0xCFE, 2, 0x5159},
    {address(0, 2, 0x00), 0xCFC, 4, 0x51591002},
    {address(1, 0, 0x00), 0xCFC, 4, 0x51591002},
    {address(0, 3, 0x00), 0xCFC, 2, 0xFFFF},      // empty slot
    {address(0, 3, 0x00), 0xCFC, 4, 0xFFFFFFFF},
    {address(0, 2, 0x00) & 0x7FFFFFFF, 0xCFC, 4, 0xFFFFFFFF},  // enable bit clear
    {address(0, 2, 0x00), 0xCFE, 4, 0xFFFF5159},  // bytes past 0CFFh float high
};

TEST_F(ConfigMechanismTest, DataPortsReadTheAddressedFunction) {
    for (const PortReadCase& c : kPortReadCases) {
        platform::outDword(0xCF8, c.address);
        uint32_t value = c.width == 1 ? platform::inByte(c.port)
                       : c.width == 2 ? platform::inWord(c.port)
                                      : platform::inDword(c.port);
        EXPECT_EQ(value, c.expected) << std::hex << c.address << " port " << c.port << " width " << c.width;
    }
}

TEST_F(ConfigMechanismTest, AddressRegisterKeepsTheLastDoubleWord) {
    platform::outDword(0xCF8, 0x8001080C);
    EXPECT_EQ(platform::inDword(0xCF8), 0x8001080Cu);
    platform::outByte(0xCF8, 0);  // not a double word: not the address register
    EXPECT_EQ(platform::inDword(0xCF8), 0x8001080Cu);
}

TEST_F(ConfigMechanismTest, DataPortWritesLandAtRegisterPlusPortOffset) {
    std::string expected = config("0000:01:00.0");
    platform::outDword(0xCF8, address(1, 0, 0x40));
    platform::outByte(0xCFE, 0x77);
    expected[0x42] = '\x77';
    platform::outWord(0xCFC, 0xBEEF);
    expected.replace(0x40, 2, "\xEF\xBE");
    platform::outDword(0xCF8, address(1, 0, 0x44));
    platform::outDword(0xCFC, 0x11223344);
    expected.replace(0x44, 4, "\x44\x33\x22\x11");
    EXPECT_EQ(config("0000:01:00.0"), expected);
}

TEST_F(ConfigMechanismTest, WritesToNoFunctionGoNowhere) {
    platform::outDword(0xCF8, address(0, 3, 0x40));
    platform::outDword(0xCFC, 0x12345678);
    platform::outDword(0xCF8, address(1, 0, 0x40) & 0x7FFFFFFF);
    platform::outDword(0xCFC, 0x12345678);
    EXPECT_FALSE(fs::exists(sysfs() / "0000:00:03.0"));
    EXPECT_EQ(config("0000:01:00.0"), configSpace(0x1002, 0x5159, 0x03));
}

// The display-card scan of the program: class, capability walk, vendor.
TEST_F(ConfigMechanismTest, CapabilityWalkFindsPciExpressAndTheVendor) {
    uint32_t base = address(0, 2, 0);
    platform::outDword(0xCF8, base + 0x0B);
    ASSERT_EQ(platform::inByte(0xCFF), 0x03);
    platform::outDword(0xCF8, base + 0x34);
    uint8_t pointer = platform::inByte(0xCFC);
    platform::outDword(0xCF8, base + pointer);
    uint8_t id = platform::inByte(0xCFC);
    while (id != 0x02 && id != 0x10) {
        platform::outDword(0xCF8, base + pointer + 1);
        pointer = platform::inByte(0xCFD);
        ASSERT_NE(pointer, 0);
        platform::outDword(0xCF8, base + pointer);
        id = platform::inByte(0xCFC);
    }
    EXPECT_EQ(pointer, 0x58);
    platform::outDword(0xCF8, base);
    EXPECT_EQ(platform::inWord(0xCFC), 0x1002);
    EXPECT_TRUE(ports.cycles.empty()) << "configuration cycles reached the real ports";
}

}  // namespace
}  // namespace linux_test
