// The NVIDIA chip with catalogue parts fitted by makeNvChip: the bit-banged
// lines carry real SPI answers, and the ROM window shows what was programmed.
#include <gtest/gtest.h>

#include "sim/chips/nv_chip.h"
#include "tests/sim/devices/nv_card.h"

namespace sim {
namespace {

using testing::NvCard;

// The identification frames of the serial NVIDIA boards, answered by the
// parts themselves through the bit-banged lines.
struct LineIdCase { const char* part; std::vector<uint8_t> frame; std::vector<uint8_t> answer; };
const LineIdCase kLineIdCases[] = {
    {"AT25F512", {0x15}, {0x1F, 0x60}},
    {"M25P05", {0x15}, {0xFF, 0xFF}},             // no such command: SO floats
    {"M25P05", {0xAB, 0, 0, 0}, {0x05, 0x05}},     // the signature repeats
    {"Pm25LV010", {0xAB, 0, 0, 0}, {0x9D, 0x7C}},
    {"SST25VF512", {0x90, 0, 0, 0}, {0xBF, 0x48}},
    {"SST25VF512", {0x90, 0, 0, 1}, {0x48, 0xBF}},
};

TEST(NvCatalogueParts, SerialIdAnswersOverTheLines) {
    for (const auto& c : kLineIdCases) {
        SCOPED_TRACE(std::string(c.part) + " opcode " + std::to_string(c.frame[0]));
        NvCard card(c.part, true);
        EXPECT_EQ(card.command(c.frame, 2), c.answer);
    }
}

TEST(NvCatalogueParts, PageProgramOverTheLinesShowsInTheWindow) {
    NvCard card("M25P05", true);
    card.command({0x06}, 0);
    std::vector<uint8_t> frame = {0x02, 0x30, 0x01, 0x00};  // window offset 100h plus 300000h
    for (int i = 0; i < 128; ++i)
        frame.push_back(static_cast<uint8_t>(i * 3));
    card.command(frame, 0);
    EXPECT_EQ(card.command({0x05}, 1)[0] & 0x01, 0x01) << "programming";
    card.waitReady();
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(card.chip->read(0, NvCard::kWindow + 0x100 + i, 1), (i * 3) & 0xFF) << i;
    EXPECT_EQ(card.chip->read(0, NvCard::kWindow + 0x180, 1), 0xFFu);
    EXPECT_EQ(card.chip->read(0, NvCard::kWindow + 0x10100, 1), 0x00u) << "64 KB part repeats";
}

TEST(NvCatalogueParts, ParallelByteProgramThroughTheWindow) {
    NvCard card("SST39SF010", false);
    const auto write = [&](uint32_t n, uint8_t v) { card.chip->write(0, NvCard::kWindow + n, 1, v); };
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0x90);
    EXPECT_EQ(card.chip->read(0, NvCard::kWindow, 2), 0xB5BFu);
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0xF0);
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0xA0); write(0x1234, 0x42);
    EXPECT_EQ(card.busWrites, 10);
    card.clock.advanceNs(1 * kMs);
    EXPECT_EQ(card.chip->read(0, NvCard::kWindow + 0x1234, 1), 0x42u);
    card.chip->write(0, NvCard::kPins, 4, 1);
    EXPECT_EQ(card.chip->read(0, NvCard::kWindow + 0x1234, 1), 0xFFu);
}

}  // namespace
}  // namespace sim
