// Write disable: the part left with its write enable latch off, or the
// procedure's message when the latch will not clear within 1000 ms.
#include "tests/ati/serial_card.h"

namespace serial_test {
namespace {

using WriteDisable = const char* (*)(RegisterAperture, RomWindow);

struct DisableCase {
    const char* name;
    WriteDisable writeDisable;
};

const DisableCase kDisableCases[] = {
    {"Native", serialWriteDisableNative},
    {"Spi", serialWriteDisableSpi},
};

class SerialWriteDisable : public SerialCardTest, public ::testing::WithParamInterface<DisableCase> {
protected:
    // The part's write enable latch, read straight from the part.
    bool partLatchSet() {
        writeReg(regs, kSerialInstructionReg, uint32_t(kOpReadStatus) << 16);
        setSerialControl(regs, kControlReadStatus);
        bool set = readWindow(window, 0) & kSpiWriteEnableLatch;
        writeReg(regs, kSerialInstructionReg, 0);
        serialFlashIdle(regs);
        return set;
    }
};

TEST_P(SerialWriteDisable, ClearsALatchThatAWriteEnableSet) {
    bootCard({.part = "AT25F512", .romType = 9});
    // A write enable in the controller's own protocol sets both latches.
    setSerialControl(regs, kControlWriteEnable);
    writeWindow(window, 0, 0);
    ASSERT_TRUE(partLatchSet());
    writeReg(regs, kSerialInstructionReg, 0x00000077);

    EXPECT_EQ(GetParam().writeDisable(regs, window), nullptr);

    EXPECT_EQ(instructionRegister(), 0x00000077u);
    EXPECT_EQ(controlRegister(), kControlIdle);
    EXPECT_FALSE(partLatchSet());
    EXPECT_FALSE(atiChip().controller().writeEnableLatch());
}

TEST_P(SerialWriteDisable, GivesUpAfter1000MsWhenTheLatchStaysSet) {
    bootCard({.part = "AT25F512", .romType = 9, .faults = "wel_stuck = true\n"});
    writeReg(regs, kSerialInstructionReg, 0x00000077);
    double start = nowMs();

    EXPECT_STREQ(GetParam().writeDisable(regs, window), "READ_STATUS 2 not responding");

    EXPECT_GT(nowMs() - start, 1000.0);
    EXPECT_LT(nowMs() - start, 1010.0);
    EXPECT_EQ(instructionRegister(), 0x00000077u);
}

INSTANTIATE_TEST_SUITE_P(Both, SerialWriteDisable, ::testing::ValuesIn(kDisableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialCardTest, SpiWriteDisableSendsWrdiThenReadsThePartsStatus) {
    bootCard({.part = "M25P05", .romType = 12});
    EXPECT_EQ(serialWriteDisableSpi(regs, window), nullptr);
    std::vector<sim::SerialFrame> sent = commandFrames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].opcode, 0x04);
    EXPECT_EQ(sent[1].opcode, 0x05);
}

}  // namespace
}  // namespace serial_test
