// Port accesses: the speaker, refresh toggle and delay ports reach the real
// ports; the keyboard controller's reset and interrupt 10h through the reset
// vector become the kernel's restart and never a raw reset.
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

using Cycle = FakePorts::Cycle;
using PortsTest = LinuxPlatformTest;

void setVector(uint8_t interrupt, uint16_t segment, uint16_t offset) {
    platform::Registers regs;
    regs.eax = 0x0201;
    regs.ebx = interrupt;
    regs.ecx = segment;
    regs.edx = offset;
    platform::intCall(0x31, regs);
    EXPECT_FALSE(regs.carry);
}

TEST_F(PortsTest, SpeakerRefreshAndDelayPortsGoToTheHardware) {
    ports.nextIn = 0x30;
    platform::outByte(0x43, 0xB6);  // PIT channel 2, square wave
    platform::outByte(0x42, 0x2A);
    platform::outByte(0x42, 0x01);
    uint8_t control = platform::inByte(0x61);
    platform::outByte(0x61, control | 0x03);
    platform::outByte(0xEB, 0x00);
    platform::outDword(0xD000, 0x12345678);  // a card's I/O aperture
    platform::inDword(0xD004);
    const std::vector<Cycle> expected = {
        {true, 1, 0x43, 0xB6}, {true, 1, 0x42, 0x2A}, {true, 1, 0x42, 0x01},
        {false, 1, 0x61, 0x30}, {true, 1, 0x61, 0x33}, {true, 1, 0xEB, 0x00},
        {true, 4, 0xD000, 0x12345678}, {false, 4, 0xD004, 0},
    };
    EXPECT_EQ(ports.cycles, expected);
    EXPECT_EQ(restarts, 0);
}

TEST_F(PortsTest, KeyboardControllerResetRestartsThroughTheKernel) {
    platform::outByte(0x64, 0xAD);  // any other command is the controller's
    EXPECT_EQ(restarts, 0);
    platform::outByte(0x64, 0xFE);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(ports.cycles, (std::vector<Cycle>{{true, 1, 0x64, 0xAD}}));
}

// The program's restart: 0201h points interrupt 10h at FFFF:0000, then
// interrupt 10h with all registers 0.
TEST_F(PortsTest, VideoInterruptThroughTheResetVectorRestarts) {
    platform::Registers zero;
    setVector(0x09, 0xFFFF, 0x0000);  // another interrupt: no effect on 10h
    platform::intCall(0x10, zero);
    EXPECT_EQ(restarts, 0);
    setVector(0x10, 0xFFFF, 0x0000);
    platform::intCall(0x10, zero);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(ports.cycles.empty());
}

TEST_F(PortsTest, RestartVectorIsForgottenOnStartOver) {
    setVector(0x10, 0xFFFF, 0x0000);
    linux_platform::configure(settings);
    platform::Registers cursor;
    cursor.eax = 0x0300;
    platform::intCall(0x10, cursor);
    EXPECT_EQ(restarts, 0);
}

TEST(ClockTest, DelayAdvancesTheMillisecondClock) {
    uint32_t before = platform::clockMs();
    platform::delayMs(30);
    uint32_t waited = platform::clockMs() - before;
    EXPECT_GE(waited, 30u);
    EXPECT_LT(waited, 1000u);
}

}  // namespace
}  // namespace linux_test
