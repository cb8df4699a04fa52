// The NVIDIA chip with catalogue parts fitted by makeNvChip: the bit-banged
// lines carry real SPI answers, and the ROM window shows what was programmed.
#include <gtest/gtest.h>

#include "sim/chips/nv_chip.h"

namespace sim {
namespace {

constexpr uint32_t kLines = 0x1204, kPins = 0x1850, kWindow = 0x300000;
constexpr uint32_t kDrive = 0x01, kCsHigh = 0x02, kSck = 0x04, kDataOut = 0x08, kDataIn = 0x10;

struct NvCard {
    explicit NvCard(const char* part, bool serial) {
        NvChipConfig config;
        config.serial = serial;
        config.flash.part = part;
        chip = makeNvChip(config, clock, [this] { ++busWrites; });
        chip->write(0, kPins, 4, 0);
    }
    uint32_t reg(uint32_t offset) { return chip->read(0, offset, 4); }
    void lines(uint32_t set, uint32_t clear) {
        chip->write(0, kLines, 4, (reg(kLines) | set) & ~clear);
        clock.advanceNs(250);
    }
    void clockPulse() { lines(kSck, 0); lines(0, kSck); }
    void sendByte(uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1) lines(kDataOut, 0); else lines(0, kDataOut);
            clockPulse();
        }
    }
    uint8_t readByte() {
        uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            byte = static_cast<uint8_t>((byte << 1) | ((reg(kLines) & kDataIn) ? 1 : 0));
            clockPulse();
        }
        return byte;
    }
    std::vector<uint8_t> command(const std::vector<uint8_t>& out, int responseBytes) {
        lines(kDrive | kCsHigh, kSck);
        lines(0, kCsHigh);
        for (uint8_t b : out)
            sendByte(b);
        std::vector<uint8_t> in;
        for (int i = 0; i < responseBytes; ++i)
            in.push_back(readByte());
        lines(kCsHigh, 0);
        lines(0, kDrive);
        return in;
    }
    void waitReady() {
        for (int i = 0; i < 10000 && (command({0x05}, 1)[0] & 0x01); ++i)
            clock.advanceNs(100 * kUs);
    }

    VirtualClock clock;
    int busWrites = 0;
    std::unique_ptr<CardDevice> chip;
};

// The identification frames of the serial NVIDIA boards, answered by the
// parts themselves through the bit-banged lines.
struct IdCase { const char* part; std::vector<uint8_t> frame; std::vector<uint8_t> answer; };
const IdCase kIdCases[] = {
    {"AT25F512", {0x15}, {0x1F, 0x60}},
    {"M25P05", {0x15}, {0xFF, 0xFF}},             // no such command: SO floats
    {"M25P05", {0xAB, 0, 0, 0}, {0x05, 0x05}},     // the signature repeats
    {"Pm25LV010", {0xAB, 0, 0, 0}, {0x9D, 0x7C}},
    {"SST25VF512", {0x90, 0, 0, 0}, {0xBF, 0x48}},
    {"SST25VF512", {0x90, 0, 0, 1}, {0x48, 0xBF}},
};

TEST(NvCatalogueParts, SerialIdAnswersOverTheLines) {
    for (const auto& c : kIdCases) {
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
        ASSERT_EQ(card.chip->read(0, kWindow + 0x100 + i, 1), (i * 3) & 0xFF) << i;
    EXPECT_EQ(card.chip->read(0, kWindow + 0x180, 1), 0xFFu);
    EXPECT_EQ(card.chip->read(0, kWindow + 0x10100, 1), 0x00u) << "64 KB part repeats";
}

TEST(NvCatalogueParts, ParallelByteProgramThroughTheWindow) {
    NvCard card("SST39SF010", false);
    const auto write = [&](uint32_t n, uint8_t v) { card.chip->write(0, kWindow + n, 1, v); };
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0x90);
    EXPECT_EQ(card.chip->read(0, kWindow, 2), 0xB5BFu);
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0xF0);
    write(0x5555, 0xAA); write(0x2AAA, 0x55); write(0x5555, 0xA0); write(0x1234, 0x42);
    EXPECT_EQ(card.busWrites, 10);
    card.clock.advanceNs(1 * kMs);
    EXPECT_EQ(card.chip->read(0, kWindow + 0x1234, 1), 0x42u);
    card.chip->write(0, kPins, 4, 1);
    EXPECT_EQ(card.chip->read(0, kWindow + 0x1234, 1), 0xFFu);
}

}  // namespace
}  // namespace sim
