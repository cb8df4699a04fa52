// Identification of the serial part: its answers to 15h and ABh override
// the ROM type straps; a part that never becomes ready fails after 5000 ms.
#include "tests/ati/serial_card.h"

namespace serial_test {
namespace {

struct IdCase {
    const char* part;
    unsigned strap;
    const char* atiExtra;
    unsigned expected;
};

const IdCase kIdCases[] = {
    {"AT25F512", 6, "", 9},                              // 15h answers 1Fh
    {"AT25F1024", 12, "", 9},                            // same maker, whatever the straps
    {"Pm25LV512", 5, "", 10},                            // ABh: 9Dh 7Bh
    {"Pm25LV010", 6, "", 15},                            // ABh: 9Dh 7Ch
    {"Pm25LV512", 6, "id = [0x9D, 0x11]\n", 13},         // 9Dh, unlisted device
    {"SST25VF512", 5, "", 7},                            // ABh: BFh 48h
    {"SST25VF512", 11, "id = [0xBF, 0x49]\n", 11},       // BFh, another device: straps stand
    {"M25P05", 5, "id = [0x00, 0x00]\n", 12},            // signature 00h
    {"M25P05", 11, "", 11},                              // signature 05h: not in the table
};

class SerialIdentify : public SerialCardTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(SerialIdentify, TakesTheTypeFromThePartsAnswer) {
    const IdCase& c = GetParam();
    bootCard({.part = c.part, .romType = c.strap, .atiExtra = c.atiExtra});
    writeReg(regs, kSerialInstructionReg, 0x00001234);

    SerialIdentity id = identifySerialFlash(regs, window, c.strap);

    EXPECT_EQ(id.romType, c.expected);
    EXPECT_TRUE(id.ok);
    EXPECT_EQ(instructionRegister(), 0x00001234u);
    EXPECT_EQ(controlRegister(), kControlIdle);
}

INSTANTIATE_TEST_SUITE_P(Parts, SerialIdentify, ::testing::ValuesIn(kIdCases));

TEST_F(SerialCardTest, IdentifyReadsTheAtmelIdFirstThenTheSignatureThenWaitsForReady) {
    bootCard({.part = "Pm25LV010", .romType = 15});
    identifySerialFlash(regs, window, 15);
    std::vector<uint8_t> opcodes;
    for (const sim::SerialFrame& f : commandFrames()) opcodes.push_back(f.opcode);
    ASSERT_GE(opcodes.size(), 3u);
    EXPECT_EQ(opcodes.front(), 0x15);
    EXPECT_EQ(opcodes[1], 0xAB);
    EXPECT_EQ(opcodes.back(), 0x05);
}

TEST_F(SerialCardTest, IdentifyOfABusyPartFailsAfter5000MsWithTheInstructionRestored) {
    bootCard({.part = "AT25F512", .romType = 9, .faults = "busy = true\n"});
    writeReg(regs, kSerialInstructionReg, 0x00000042);
    double start = nowMs();

    SerialIdentity id = identifySerialFlash(regs, window, 9);

    EXPECT_FALSE(id.ok);
    EXPECT_GT(nowMs() - start, 5000.0);
    EXPECT_LT(nowMs() - start, 5010.0);
    EXPECT_EQ(instructionRegister(), 0x00000042u);
}

}  // namespace
}  // namespace serial_test
