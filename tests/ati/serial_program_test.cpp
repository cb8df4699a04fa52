// The serial programming procedures against the parts they are made for:
// the frames each sends (write enables, erase opcode, protection clearing),
// the content left in the part, and the ways each one gives up.
#include <algorithm>

#include "tests/ati/serial_card.h"

namespace serial_test {
namespace {

using Program = const char* (*)(RegisterAperture, RomWindow, const uint8_t*, uint32_t);

constexpr uint32_t kImageLength = 1024;
constexpr uint32_t kEntryInstruction = 0x00005A5A;  // storage bits the procedures must give back

class SerialProgram : public SerialCardTest {
protected:
    void SetUp() override {
        SerialCardTest::SetUp();
        image = biosPattern(kImageLength, 3);
    }

    const char* run(Program program, uint32_t length = kImageLength) {
        writeReg(regs, kSerialInstructionReg, kEntryInstruction);
        atiChip().controller().clearFrames();
        return program(regs, window, image.data(), length);
    }

    void expectImageWritten(uint32_t length = kImageLength) {
        std::vector<uint8_t> now = rom();
        ASSERT_GE(now.size(), length);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + length, now.begin()));
    }

    std::vector<uint8_t> image;
};

// The frames of a page procedure, runs of one opcode counted once (status
// polls, reads): write enable and its ready poll, the erase and its poll, the
// blank check; then for each burst the latch check, the write enable, the
// latch check again, the burst, its ready poll and its verification.
std::vector<uint8_t> pageProcedureFrames(uint8_t eraseOpcode, int bursts) {
    std::vector<uint8_t> expected = {0x06, 0x05, eraseOpcode, 0x05, 0x03};
    for (int i = 0; i < bursts; ++i) expected.insert(expected.end(), {0x05, 0x06, 0x05, 0x02, 0x05, 0x03});
    return expected;
}

std::vector<uint8_t> collapsedRuns(const std::vector<sim::SerialFrame>& frames) {
    std::vector<uint8_t> out;
    for (const sim::SerialFrame& f : frames)
        if (out.empty() || out.back() != f.opcode) out.push_back(f.opcode);
    return out;
}

struct PageCase {
    const char* part;
    unsigned romType;
    Program program;
    uint8_t eraseOpcode;
};

const PageCase kPageCases[] = {
    {"AT25F512", 9, programSerialAtmel, 0x62},
    {"M25P05", 12, programSerialSt, 0xC7},
    {"Pm25LV010", 15, programSerialPm, 0xC7},
};

class SerialPageProgram : public SerialProgram, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SerialPageProgram, ErasesThenWrites128ByteBurstsEachAfterAWriteEnable) {
    const PageCase& c = GetParam();
    bootCard({.part = c.part, .romType = c.romType, .image = biosPattern(0x10000, 9)});

    EXPECT_EQ(run(c.program), nullptr);

    EXPECT_EQ(collapsedRuns(commandFrames()), pageProcedureFrames(c.eraseOpcode, kImageLength / 128));
    std::vector<std::pair<uint32_t, uint32_t>> bursts = programFrames();
    ASSERT_EQ(bursts.size(), kImageLength / 128);
    for (uint32_t n = 0; n < bursts.size(); ++n)
        EXPECT_EQ(bursts[n], std::make_pair(n * 128, 128u));
    expectImageWritten();
    EXPECT_EQ(rom()[kImageLength], 0xFF);  // erased beyond the image
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
    EXPECT_EQ(controlRegister(), kControlIdle);
}

INSTANTIATE_TEST_SUITE_P(Families, SerialPageProgram, ::testing::ValuesIn(kPageCases));

TEST_F(SerialProgram, PmWaitsAbout100MsAfterTheEraseBeforeTheBlankCheck) {
    bootCard({.part = "Pm25LV010", .romType = 15});
    run(programSerialPm);
    const sim::FlashLog& log = atiChip().part()->accessLog();
    auto erase = std::find_if(log.begin(), log.end(), [](const sim::FlashEvent& e) {
        return e.action == sim::FlashAction::ChipErase;
    });
    auto firstProgram = std::find_if(log.begin(), log.end(), [](const sim::FlashEvent& e) {
        return e.action == sim::FlashAction::Program;
    });
    ASSERT_NE(erase, log.end());
    ASSERT_NE(firstProgram, log.end());
    // 80 ms of erase, then 6667 refresh toggles of 15 us.
    EXPECT_GT(double(firstProgram->timeNs - erase->timeNs) / 1e6, 80.0 + 99.0);
}

TEST_F(SerialProgram, APageBurstWhosePartStillHasItsLatchSetGetsNoWriteEnable) {
    bootCard({.part = "Pm25LV010", .romType = 15, .faults = "wel_stuck = true\n"});
    EXPECT_EQ(run(programSerialPm), nullptr);
    std::vector<uint8_t> expected = {0x06, 0xC7};
    expected.insert(expected.end(), kImageLength / 128, 0x02);
    EXPECT_EQ(opcodesSent(), expected);
    expectImageWritten();
}

TEST_F(SerialProgram, ALengthThatEndsInsideABurstIsFilledUpWithFFh) {
    // The image vector holds exactly `length` bytes: nothing past it may be read.
    bootCard({.part = "Pm25LV010", .romType = 15, .image = biosPattern(0x20000, 1)});
    image.resize(1000);
    EXPECT_EQ(run(programSerialPm, 1000), nullptr);
    expectImageWritten(1000);
    std::vector<uint8_t> now = rom();
    EXPECT_TRUE(std::all_of(now.begin() + 1000, now.begin() + 1024, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(programFrames().back(), std::make_pair(896u, 128u));
}

// Every SST command follows a write of 0 to window byte 0; in idle mode the
// controller sends it as a program of byte 0, which the part drops for want
// of a write enable (byte 0 keeps its 55h).
std::vector<uint8_t> sstByteLoopOpcodes(uint32_t length) {
    std::vector<uint8_t> opcodes;
    for (uint32_t i = 0; i < length; ++i) opcodes.insert(opcodes.end(), {0x02, 0x06, 0x02});
    return opcodes;
}

TEST_F(SerialProgram, SstClearsBlockProtectionThenErasesThenProgramsByteByByte) {
    bootCard({.part = "SST25VF512", .romType = 7, .image = biosPattern(0x10000, 5)});
    constexpr uint32_t kLength = 64;
    EXPECT_EQ(run(programSerialSst, kLength), nullptr);

    std::vector<uint8_t> expected = {0x50, 0x01, 0x06, 0x60};
    std::vector<uint8_t> loop = sstByteLoopOpcodes(kLength);
    expected.insert(expected.end(), loop.begin(), loop.end());
    EXPECT_EQ(opcodesSent(), expected);
    std::vector<sim::SerialFrame> sent = commandFrames();
    auto writeStatus = std::find_if(sent.begin(), sent.end(), [](const sim::SerialFrame& f) { return f.opcode == 0x01; });
    ASSERT_NE(writeStatus, sent.end());
    EXPECT_EQ(writeStatus->firstData, 0x00);
    std::vector<std::pair<uint32_t, uint32_t>> bytes = programFrames();
    ASSERT_EQ(bytes.size(), 2 * kLength);
    for (uint32_t i = 0; i < kLength; ++i) EXPECT_EQ(bytes[2 * i + 1], std::make_pair(i, 1u));
    expectImageWritten(kLength);
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
    EXPECT_EQ(controlRegister(), kControlIdle);
}

TEST_F(SerialProgram, SstWithoutBlockProtectionSkipsTheStatusWrite) {
    bootCard({.part = "SST25VF512", .romType = 7, .atiExtra = "protected = false\n"});
    EXPECT_EQ(run(programSerialSst, 4), nullptr);
    std::vector<uint8_t> expected = {0x06, 0x60};
    std::vector<uint8_t> loop = sstByteLoopOpcodes(4);
    expected.insert(expected.end(), loop.begin(), loop.end());
    EXPECT_EQ(opcodesSent(), expected);
    expectImageWritten(4);
}

TEST_F(SerialProgram, NativeProgramsBurstsOf256AfterOneWriteEnableOfTheController) {
    // The controller's own latch makes it send a write enable before each burst.
    bootCard({.part = "Pm25LV512", .romType = 13});
    EXPECT_EQ(run(programSerialNative), nullptr);
    std::vector<uint8_t> expected = {0x06};
    for (uint32_t i = 0; i < kImageLength / 256; ++i) expected.insert(expected.end(), {0x06, 0x02});
    EXPECT_EQ(opcodesSent(), expected);
    std::vector<std::pair<uint32_t, uint32_t>> bursts = programFrames();
    ASSERT_EQ(bursts.size(), kImageLength / 256);
    EXPECT_EQ(bursts.back(), std::make_pair(768u, 256u));
    expectImageWritten();
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
}

// A byte that never takes its value: eleven failed verifications of the
// same burst (or byte) end the run with the offset of the byte.
struct StuckCase {
    const char* part;
    unsigned romType;
    Program program;
    uint32_t burst;  // bytes a program frame carries
};

const StuckCase kStuckCases[] = {
    {"Pm25LV010", 15, programSerialPm, 128},
    {"Pm25LV512", 13, programSerialNative, 256},
    {"SST25VF512", 7, programSerialSst, 1},
};

class SerialStuckByte : public SerialProgram, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(SerialStuckByte, ReportsTheOffsetAfterElevenFailedVerifications) {
    const StuckCase& c = GetParam();
    bootCard({.part = c.part, .romType = c.romType, .faults = "stuck = [0x123]\n"});

    const char* message = run(c.program, 0x200);

    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "write error at 291");
    uint32_t burstStart = 0x123 / c.burst * c.burst;
    std::vector<std::pair<uint32_t, uint32_t>> bursts = programFrames();
    EXPECT_EQ(std::count(bursts.begin(), bursts.end(), std::make_pair(burstStart, c.burst)), 11);
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
}

INSTANTIATE_TEST_SUITE_P(Procedures, SerialStuckByte, ::testing::ValuesIn(kStuckCases));

TEST_F(SerialProgram, APartThatIgnoresTheEraseFailsTheBlankCheck) {
    bootCard({.part = "Pm25LV010", .romType = 15, .image = biosPattern(0x20000),
              .faults = "ignore_writes = true\n"});
    EXPECT_STREQ(run(programSerialPm), "data not erased");
    EXPECT_TRUE(programFrames().empty());
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
}

TEST_F(SerialProgram, APagePartThatNeverBecomesReadyTimesOutAfterTheFirstWriteEnable) {
    bootCard({.part = "Pm25LV010", .romType = 15, .faults = "busy = true\n"});
    double start = nowMs();
    EXPECT_STREQ(run(programSerialPm), "timeout 1: poll rom idle after write enable");
    EXPECT_GT(nowMs() - start, 2000.0);
    EXPECT_LT(nowMs() - start, 2010.0);
    EXPECT_EQ(instructionRegister(), kEntryInstruction);
}

TEST_F(SerialProgram, NativeOnAPartThatNeverBecomesReadyTimesOutAtTheController) {
    bootCard({.part = "Pm25LV512", .romType = 13, .faults = "busy = true\n"});
    double start = nowMs();
    EXPECT_STREQ(run(programSerialNative), "timeout : asic not idle after rom write");
    EXPECT_GT(nowMs() - start, 2000.0);
}

}  // namespace
}  // namespace serial_test
