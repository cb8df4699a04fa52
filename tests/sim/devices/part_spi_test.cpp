// SPI flash parts driven through their serial bus: ID answers, the write
// enable latch, block protection, program and erase with their busy times,
// streaming reads, and what the parts ignore.
#include <gtest/gtest.h>

#include <bit>

#include "sim/flash/part_tables.h"
#include "tests/sim/devices/part_test_support.h"
#include "tests/support/byte_buffers.h"

namespace sim::testing::part_spi_test {

uint8_t opcodeOf(const SpiPart& part, SpiOp op) {
    for (const SpiCommand& c : part.commands)
        if (c.op == op)
            return c.opcode;
    return 0;
}

// ---- ID answers, from the parts' data ------------------------------------------

struct SpiIdCase {
    const char* part;
    std::vector<uint8_t> command;
    std::vector<uint8_t> answer;
};

const SpiIdCase kSpiIdCases[] = {
    {"AT25F512", {0x15}, {0x1F, 0x60, 0xFF}},
    {"AT25F512", {0x1D}, {0x1F, 0x60}},  // bit 3 of the opcode is don't-care
    {"AT25F512A", {0x15}, {0x1F, 0x65}},
    {"AT25F1024", {0x15}, {0x1F, 0x60}},
    {"AT25F1024", {0xAB, 0, 0, 0}, {0xFF, 0xFF}},  // no RES
    {"M25P05", {0xAB, 0, 0, 0}, {0x05, 0x05, 0x05}},
    {"M25P10", {0xAB, 0, 0, 0}, {0x10, 0x10}},
    {"M25P10", {0x15}, {0xFF, 0xFF}},
    {"M25P10", {0x9F}, {0xFF, 0xFF, 0xFF}},  // no RDID on the non-A part
    {"ICE25P05", {0xAB, 0, 0, 0}, {0x01, 0x01}},
    {"SST25VF512", {0x90, 0, 0, 0}, {0xBF, 0x48, 0xBF, 0x48}},
    {"SST25VF512", {0x90, 0, 0, 1}, {0x48, 0xBF, 0x48}},
    {"SST25VF512", {0xAB, 0, 0, 0}, {0xBF, 0x48, 0xBF}},
    {"SST25VF512", {0xAB, 0x30, 0, 1}, {0x48, 0xBF}},
    {"SST25VF512", {0x15}, {0xFF, 0xFF}},
    {"Pm25LV512", {0xAB, 0, 0, 0}, {0x9D, 0x7B, 0x7F}},
    {"Pm25LV010", {0xAB, 0, 0, 0}, {0x9D, 0x7C, 0x7F}},
    {"Pm25LV010", {0x15}, {0xFF, 0xFF}},
    {"SST45LF010", {0x15}, {0xFF, 0xFF}},
    {"SST45LF010", {0xAB, 0, 0, 0}, {0xFF, 0xFF}},
};

class SpiIdTest : public ::testing::TestWithParam<SpiIdCase> {};

TEST_P(SpiIdTest, AnswersAsThePartDoes) {
    const SpiIdCase& c = GetParam();
    VirtualClock clock;
    auto part = makeSpi(c.part, clock);
    EXPECT_EQ(frame(*part, c.command, c.answer.size()), c.answer);
    // The same through the bit-banged lines.
    EXPECT_EQ(bitFrame(*part, c.command, c.answer.size()), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Parts, SpiIdTest, ::testing::ValuesIn(kSpiIdCases));

TEST(SpiId, OverrideReplacesMakerAndDeviceWhereverTheyStand) {
    VirtualClock clock;
    FlashSetup setup;
    setup.hasIdOverride = true;
    setup.idMaker = 0x1F;
    setup.idDevice = 0x40;
    EXPECT_EQ(frame(*makeSpi("AT25F512", clock, setup), {0x15}, 2),
              (std::vector<uint8_t>{0x1F, 0x40}));
    EXPECT_EQ(frame(*makeSpi("Pm25LV512", clock, setup), {0xAB, 0, 0, 0}, 3),
              (std::vector<uint8_t>{0x1F, 0x40, 0x7F}));
    EXPECT_EQ(frame(*makeSpi("SST25VF512", clock, setup), {0x90, 0, 0, 1}, 2),
              (std::vector<uint8_t>{0x40, 0x1F}));
    EXPECT_EQ(frame(*makeSpi("M25P05", clock, setup), {0xAB, 0, 0, 0}, 2),
              (std::vector<uint8_t>{0x40, 0x40}));
}

// ---- behaviour every SPI part shares ------------------------------------------

std::vector<std::string> standardSpiNames() {
    std::vector<std::string> names;
    for (const SpiPart& p : spiParts())
        if (opcodeOf(p, SpiOp::ReadStatus))  // all but the SST45LF010 frames
            names.emplace_back(p.name);
    return names;
}

class SpiPartTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { part = makeSpi(GetParam(), clock, protection(false)); }
    const SpiPart& facts() const { return spiRow(GetParam()); }
    uint64_t programNs(uint32_t bytes) const {
        return (facts().programUs + facts().programUsPerByte * bytes) * kUs;
    }
    void program(uint32_t address, std::vector<uint8_t> data) {
        writeEnable(*part);
        frame(*part, withAddress(0x02, address, data));
    }
    void settle() { ASSERT_NE(waitReady(*part, clock, 100 * kUs, 3000 * kMs), kNever); }
    void writeStatusRegister(uint8_t value) {
        writeEnable(*part);
        frame(*part, {0x01, value});
        settle();
    }

    VirtualClock clock;
    std::unique_ptr<SpiFlash> part;
};

TEST_P(SpiPartTest, WriteEnableLatch) {
    EXPECT_EQ(readStatus(*part), 0x00);
    writeEnable(*part);
    EXPECT_EQ(readStatus(*part), 0x02);
    frame(*part, {0x04});
    EXPECT_EQ(readStatus(*part), 0x00);
    // The end of a program clears it.
    program(0x100, {0x00});
    EXPECT_EQ(readStatus(*part), 0x03);
    clock.advanceNs(programNs(1));
    EXPECT_EQ(readStatus(*part), 0x00);
    EXPECT_EQ(readBytes(*part, 0x100, 1)[0], 0x00);
}

TEST_P(SpiPartTest, ProgramAndEraseWithoutWriteEnableAreIgnored) {
    frame(*part, withAddress(0x02, 0x10, {0x00}));
    frame(*part, {opcodeOf(facts(), SpiOp::ChipErase)});
    part->contents()[0x20] = 0x00;
    frame(*part, withAddress(opcodeOf(facts(), SpiOp::SectorErase), 0x20));
    EXPECT_EQ(readStatus(*part), 0x00) << "no busy";
    EXPECT_EQ(readBytes(*part, 0x10, 1)[0], 0xFF);
    EXPECT_EQ(readBytes(*part, 0x20, 1)[0], 0x00);
    EXPECT_EQ(countEvents(*part, FlashAction::Program, FlashOutcome::IgnoredNotWriteEnabled), 1u);
    EXPECT_EQ(countEvents(*part, FlashAction::ChipErase, FlashOutcome::IgnoredNotWriteEnabled), 1u);
}

TEST_P(SpiPartTest, ProgramAnds) {
    program(0x1234, {0xF0});
    settle();
    program(0x1234, {0x3C});
    settle();
    EXPECT_EQ(readBytes(*part, 0x1234, 1)[0], 0x30);
}

TEST_P(SpiPartTest, PageProgramWrapsInsideItsPage) {
    uint32_t page = facts().pageSize;
    if (page < 4)
        GTEST_SKIP() << "one byte a program";
    uint32_t base = 3 * page;
    program(base + page - 2, {0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(part->nextEventNs(), programNs(4));
    settle();
    EXPECT_EQ(readBytes(*part, base + page - 2, 2), (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_EQ(readBytes(*part, base, 3), (std::vector<uint8_t>{0x03, 0x04, 0xFF}));
    EXPECT_EQ(readBytes(*part, base + page, 1)[0], 0xFF) << "next page untouched";

    // More than a page: only the last page-worth counts.
    std::vector<uint8_t> data(page + 1);
    for (uint32_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x80 | i);
    program(5 * page, data);
    settle();
    EXPECT_EQ(readBytes(*part, 5 * page, 2), (std::vector<uint8_t>{uint8_t(0x80 | page), 0x81}));
}

TEST_P(SpiPartTest, ReadStreamsAndWrapsAtTheEnd) {
    uint32_t size = facts().size;
    auto& bytes = part->contents();
    bytes[size - 2] = 0x11;
    bytes[size - 1] = 0x22;
    bytes[0] = 0x33;
    bytes[1] = 0x44;
    EXPECT_EQ(readBytes(*part, size - 2, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // Address bits above the part's size are not decoded.
    EXPECT_EQ(readBytes(*part, 0x300000, 2), (std::vector<uint8_t>{0x33, 0x44}));
    if (uint8_t fast = opcodeOf(facts(), SpiOp::FastRead)) {
        EXPECT_EQ(frame(*part, withAddress(fast, 0, {0x00}), 2), (std::vector<uint8_t>{0x33, 0x44}));
    }
}

TEST_P(SpiPartTest, ChipEraseTakesItsTimeAndOnlyStatusIsAnsweredMeanwhile) {
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    writeEnable(*part);
    frame(*part, {opcodeOf(facts(), SpiOp::ChipErase)});
    uint64_t eraseNs = uint64_t{facts().chipEraseMs} * kMs;
    EXPECT_EQ(part->nextEventNs(), eraseNs);

    EXPECT_EQ(readBytes(*part, 0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    writeEnable(*part);
    frame(*part, {0x04});
    EXPECT_EQ(readStatus(*part), 0x03) << "WREN and WRDI ignored while busy";
    EXPECT_EQ(countEvents(*part, FlashAction::WriteDisable, FlashOutcome::IgnoredBusy), 1u);

    // RDSR streams the status, updated as the part finishes.
    part->select();
    part->transfer(0x05);
    EXPECT_EQ(part->transfer(0), 0x03);
    clock.advanceNs(eraseNs);
    EXPECT_EQ(part->transfer(0), 0x00);
    part->deselect();
    EXPECT_EQ(testbytes::countByte(part->contents(), 0xFF),
              static_cast<long>(facts().size));
}

TEST_P(SpiPartTest, SectorEraseErasesItsSector) {
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    uint32_t unit = facts().sectorSize;
    writeEnable(*part);
    frame(*part, withAddress(opcodeOf(facts(), SpiOp::SectorErase), unit + 5));
    EXPECT_EQ(part->nextEventNs(), uint64_t{facts().sectorEraseMs} * kMs);
    settle();
    const auto& bytes = part->contents();
    EXPECT_EQ(bytes[unit - 1], 0x00);
    EXPECT_EQ(bytes[unit], 0xFF);
    EXPECT_EQ(bytes[2 * unit - 1], 0xFF);
    EXPECT_EQ(testbytes::countByte(bytes, 0xFF), static_cast<long>(unit));
}

TEST_P(SpiPartTest, BlockProtection) {
    auto protectedPart = makeSpi(GetParam(), clock, protection(true));
    uint8_t bp = facts().bpMask;
    EXPECT_EQ(readStatus(*protectedPart), bp);
    writeEnable(*protectedPart);
    frame(*protectedPart, withAddress(0x02, 0, {0x00}));
    EXPECT_EQ(readStatus(*protectedPart), bp | 0x02) << "ignored, WEL still set";
    writeEnable(*protectedPart);
    frame(*protectedPart, {opcodeOf(facts(), SpiOp::ChipErase)});
    EXPECT_EQ(countEvents(*protectedPart, FlashAction::Program, FlashOutcome::IgnoredProtected), 1u);
    EXPECT_EQ(countEvents(*protectedPart, FlashAction::ChipErase, FlashOutcome::IgnoredProtected), 1u);
    EXPECT_EQ(protectedPart->contents()[0], 0xFF);

    // With two BP bits the lowest non-zero value protects only the top of the
    // array (a single BP bit protects it all); chip erase stays refused while
    // any BP bit is set.
    if (std::popcount(bp) < 2)
        return;
    uint8_t lowest = bp & static_cast<uint8_t>(-bp);
    writeEnable(*part);
    frame(*part, {0x01, lowest});
    settle();
    EXPECT_EQ(readStatus(*part) & bp, lowest);
    program(0, {0x00});
    settle();
    program(facts().size - 1, {0x00});
    settle();
    writeEnable(*part);
    frame(*part, {opcodeOf(facts(), SpiOp::ChipErase)});
    EXPECT_EQ(readBytes(*part, 0, 1)[0], 0x00);
    EXPECT_EQ(readBytes(*part, facts().size - 1, 1)[0], 0xFF);
}

TEST_P(SpiPartTest, WriteStatusNeedsWriteEnable) {
    frame(*part, {0x01, facts().bpMask});
    EXPECT_EQ(readStatus(*part), 0x00);
    EXPECT_EQ(countEvents(*part, FlashAction::WriteStatus, FlashOutcome::IgnoredNotWriteEnabled), 1u);
    writeEnable(*part);
    frame(*part, {0x01, 0xFF});
    settle();
    EXPECT_EQ(readStatus(*part), facts().statusWritable) << "only the writable bits; WEL cleared";
}

TEST_P(SpiPartTest, CommandsStartOnlyAfterWholeFrames) {
    // CS# rising inside a byte.
    writeEnable(*part);
    part->select();
    for (uint8_t b : withAddress(0x02, 0x40, {0x00}))
        part->transfer(b);
    part->clockBit(false);
    part->deselect();
    // An erase with a byte too many.
    writeEnable(*part);
    frame(*part, {opcodeOf(facts(), SpiOp::ChipErase), 0x00});
    EXPECT_EQ(readStatus(*part), 0x02) << "nothing started";
    EXPECT_EQ(readBytes(*part, 0x40, 1)[0], 0xFF);
    EXPECT_EQ(countEvents(*part, FlashAction::Program, FlashOutcome::IgnoredBadFrame), 1u);
    EXPECT_EQ(countEvents(*part, FlashAction::ChipErase, FlashOutcome::IgnoredBadFrame), 1u);
}

TEST_P(SpiPartTest, UnknownOpcodeFloats) {
    EXPECT_EQ(frame(*part, {0xE7, 0x00}, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(countEvents(*part, FlashAction::UnknownCommand, FlashOutcome::Ignored), 1u);
}

TEST_P(SpiPartTest, BitBangedFramesActLikeByteFrames) {
    int writes = 0;
    FlashSetup setup;
    setup.onBusWrite = [&] { ++writes; };
    auto bits = makeSpi(GetParam(), clock, setup);
    bitFrame(*bits, {0x06}, 0);
    EXPECT_EQ(bitFrame(*bits, {0x05}, 2), (std::vector<uint8_t>{0x02, 0x02}));
    bitFrame(*bits, withAddress(0x02, 0x321, {0x5A}), 0);
    EXPECT_EQ(bitFrame(*bits, {0x05}, 1)[0] & 0x03, 0x03);
    clock.advanceNs(programNs(1));
    EXPECT_EQ(bitFrame(*bits, withAddress(0x03, 0x321), 1)[0], 0x5A);
    EXPECT_EQ(writes, 1 + 3 + 5 + 2 + 5) << "one bus write a byte clocked in";
    // The first output bit is there before the first clock of the byte.
    bits->select();
    for (uint8_t b : withAddress(0x03, 0x321))
        bits->transfer(b);
    EXPECT_FALSE(bits->outputBit());  // 5Ah = 0101 1010
    bits->clockBit(false);
    EXPECT_TRUE(bits->outputBit());
    bits->deselect();
    EXPECT_TRUE(bits->outputBit()) << "SO floats while deselected";
}

INSTANTIATE_TEST_SUITE_P(AllSpiParts, SpiPartTest, ::testing::ValuesIn(standardSpiNames()),
                         [](const auto& info) { return info.param; });

}  // namespace sim::testing::part_spi_test
