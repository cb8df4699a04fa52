// The PCI BIOS services (interrupt 1Ah) over a sysfs tree: find device,
// configuration reads and writes of each width, and the BIOS failure codes.
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

// Loads registers, raises the interrupt and compares what comes back with the fixture's sysfs
// tree. Calls on one PCI function go through pciCall; the find test fills its own registers, since
// device, vendor and index travel in ECX, EDX and ESI. Expected values follow from kFakeDevices
// and the byte pattern of configSpace, so a change there changes the tables here. The write and
// bad-register tests also compare the config file before and after.
constexpr uint8_t kDeviceNotFound = 0x86, kBadRegister = 0x87;

// The status comes back in AH, which goes in as B1h: a call that left EAX alone reads as neither
// success nor a failure code expected here.
uint8_t statusOf(const platform::Registers& regs) { return uint8_t(regs.eax >> 8); }

// devfn holds the device number above three bits of function number: 0x10 is device 2 function 0,
// the folder 0000:00:02.0. For a write ecx carries the value; for a read it is the old content the
// result is laid over.
platform::Registers pciCall(uint16_t function, uint8_t bus, uint8_t devfn, uint16_t reg,
                            uint32_t ecx = 0) {
    platform::Registers regs;
    regs.eax = function;
    regs.ebx = uint32_t(bus) << 8 | devfn;
    regs.edi = reg;
    regs.ecx = ecx;
    platform::intCall(0x1A, regs);
    return regs;
}

using PciBiosTest = LinuxPlatformTest;

struct FindCase {
    uint16_t vendor, device, index;
    bool found;
    uint8_t bus, devfn;
};
const FindCase kFindCases[] = {
    {0x8086, 0x1237, 0, true, 0x00, 0x00},
    {0x1002, 0x5159, 0, true, 0x00, 0x10},   // PCI order, not folder order
    {0x1002, 0x5159, 1, true, 0x01, 0x00},
    {0x1002, 0x5159, 2, false, 0, 0},        // the one in domain 0001 is not ours
    {0x1002, 0x5179, 0, true, 0x01, 0x01},
    {0x10DE, 0x0110, 0, false, 0, 0},
};

// The index counts matches from 0: 1002:5159 sits at 00:02.0 and 01:00.0, so index 2 runs out.
TEST_F(PciBiosTest, FindDeviceWalksFunctionsInPciOrder) {
    for (const FindCase& c : kFindCases) {
        platform::Registers regs;
        regs.eax = 0xB102;
        regs.ecx = c.device;
        regs.edx = c.vendor;
        regs.esi = c.index;
        platform::intCall(0x1A, regs);
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device << " #" << c.index);
        if (c.found) {
            EXPECT_EQ(statusOf(regs), 0);
            EXPECT_FALSE(regs.carry);
            EXPECT_EQ(regs.ebx & 0xFFFF, uint32_t(c.bus) << 8 | c.devfn);
        } else {
            EXPECT_EQ(statusOf(regs), kDeviceNotFound);
            EXPECT_TRUE(regs.carry);
        }
    }
}

struct BiosReadCase {
    uint16_t function, reg;
    uint32_t ecxAfter;  // ECX was AABBCCDDh before: only CL, CX or ECX change
};
// Multi-byte values are little-endian: at 0x50 the bytes are 01 and 58, so CX becomes 0x5801 under
// an unchanged AABB. The last row comes to 0xA5A4A7A6.
const BiosReadCase kBiosReadCases[] = {
    {0xB108, 0x0B, 0xAABBCC03},
    {0xB108, 0x03, 0xAABBCC51},
    {0xB108, 0xFF, 0xAABBCC00 | (0xFF ^ 0x5A)},
    {0xB109, 0x00, 0xAABB1002},
    {0xB109, 0x02, 0xAABB5159},
    {0xB109, 0x50, 0xAABB5801},
    {0xB10A, 0x00, 0x51591002},
    {0xB10A, 0xFC, 0x0u | uint32_t(0xFF ^ 0x5A) << 24 | uint32_t(0xFE ^ 0x5A) << 16 |
                       uint32_t(0xFD ^ 0x5A) << 8 | (0xFC ^ 0x5A)},
};

TEST_F(PciBiosTest, ReadsReturnTheRegisterInTheLowBytesOfEcx) {
    for (const BiosReadCase& c : kBiosReadCases) {
        platform::Registers regs = pciCall(c.function, 0x00, 0x10, c.reg, 0xAABBCCDD);
        SCOPED_TRACE(testing::Message() << std::hex << c.function << " reg " << c.reg);
        EXPECT_EQ(statusOf(regs), 0);
        EXPECT_FALSE(regs.carry);
        EXPECT_EQ(regs.ecx, c.ecxAfter);
    }
}

struct WriteCase {
    uint16_t function, reg;
    uint32_t value;
    std::string bytes;  // what lands at reg
};
// The unused upper bits of the byte and word values are ones, so a write that is too wide would
// put FF into the neighbouring bytes.
const WriteCase kWriteCases[] = {
    {0xB10B, 0x41, 0xFFFFFF12, "\x12"},
    {0xB10C, 0x04, 0xFFFFBEEF, "\xEF\xBE"},
    {0xB10D, 0x44, 0x11223344, "\x44\x33\x22\x11"},
};

TEST_F(PciBiosTest, WritesChangeOnlyTheAddressedBytes) {
    for (const WriteCase& c : kWriteCases) {
        std::string before = config("0000:01:00.1");
        platform::Registers regs = pciCall(c.function, 0x01, 0x01, c.reg, c.value);
        SCOPED_TRACE(testing::Message() << std::hex << c.function << " reg " << c.reg);
        EXPECT_EQ(statusOf(regs), 0);
        EXPECT_FALSE(regs.carry);
        std::string expected = before;
        expected.replace(c.reg, c.bytes.size(), c.bytes);
        EXPECT_EQ(config("0000:01:00.1"), expected);
    }
}

struct BadRegisterCase {
    uint16_t function, reg;
};
// A register must be below 0x100 and a multiple of the access width: 0x42 would do for a word, not
// for a dword.
const BadRegisterCase kBadRegisterCases[] = {
    {0xB108, 0x100}, {0xB109, 0x03}, {0xB109, 0xFF}, {0xB10A, 0x31},
    {0xB10A, 0x100}, {0xB10B, 0x100}, {0xB10C, 0x05}, {0xB10D, 0x42},
};

TEST_F(PciBiosTest, BadRegisterNumbersFailWithoutTouchingTheDevice) {
    std::string before = config("0000:00:02.0");
    for (const BadRegisterCase& c : kBadRegisterCases) {
        // Writing 0 would show in the comparison below: register 0x05, for one, holds 0x5F.
        platform::Registers regs = pciCall(c.function, 0x00, 0x10, c.reg, 0);
        SCOPED_TRACE(testing::Message() << std::hex << c.function << " reg " << c.reg);
        EXPECT_EQ(statusOf(regs), kBadRegister);
        EXPECT_TRUE(regs.carry);
    }
    EXPECT_EQ(config("0000:00:02.0"), before);
}

TEST_F(PciBiosTest, MissingFunctionReportsDeviceNotFoundAndAllOnes) {
    for (uint16_t function : {0xB108, 0xB109, 0xB10A}) {
        platform::Registers regs = pciCall(function, 0x02, 0x00, 0x00);
        EXPECT_EQ(statusOf(regs), kDeviceNotFound) << std::hex << function;
        EXPECT_TRUE(regs.carry);
        // ECX goes in as 0, so the ones must fill just the width read: a byte read gives
        // 0x000000FF.
        uint32_t ones = function == 0xB108 ? 0xFF : function == 0xB109 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(regs.ecx, ones);
    }
    // Function 1 of device 0 on bus 0 does not exist though function 0 does.
    platform::Registers write = pciCall(0xB10B, 0x00, 0x01, 0x40, 0x12);
    EXPECT_EQ(statusOf(write), kDeviceNotFound);
    EXPECT_TRUE(write.carry);
    EXPECT_FALSE(fs::exists(sysfs() / "0000:00:00.1"));
}

TEST_F(PciBiosTest, UnknownFunctionsAreNotSupported) {
    platform::Registers regs = pciCall(0xB1FF, 0, 0, 0);
    EXPECT_EQ(statusOf(regs), 0x81);
    EXPECT_TRUE(regs.carry);
}

// FakePorts records each in and out, so an empty list rules out port I/O for both calls.
TEST_F(PciBiosTest, NoConfigurationAccessReachesThePorts) {
    pciCall(0xB10A, 0x00, 0x10, 0x00);
    pciCall(0xB10D, 0x00, 0x10, 0x40, 1);
    EXPECT_TRUE(ports.cycles.empty());
}

}  // namespace
}  // namespace linux_test
