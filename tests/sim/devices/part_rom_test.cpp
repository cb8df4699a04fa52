// The read-only `rom` part: an EPROM or mask ROM answers reads from its array
// and nothing else. No command sequence of any flash family may change it,
// enter an ID mode or start a busy period.
#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "sim/chips/ati_chip.h"
#include "sim/chips/nv_chip.h"
#include "sim/flash/catalogue.h"

namespace sim {
namespace {

using Cycles = std::vector<std::pair<uint32_t, uint8_t>>;

struct SequenceCase {
    const char* name;
    Cycles cycles;
};

// What a flashing program sends to the parallel families, each followed by
// the reads it would make to see the effect.
const SequenceCase kSequences[] = {
    {"JEDEC ID entry", {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}}},
    {"AMD-style ID entry", {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}}},
    {"six-cycle ID entry",
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x60}}},
    {"byte program", {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x0000, 0x00}}},
    {"chip erase",
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}}},
    {"data protection off and a page load",
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20},
      {0x0000, 0x12}, {0x0001, 0x34}}},
    {"plain writes", {{0x0000, 0x00}, {0x1FFFF, 0x00}}},
};

std::vector<uint8_t> romImagePattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    bytes[0] = 0x55;
    bytes[1] = 0xAA;
    return bytes;
}

TEST(RomPart, IsInTheCatalogueAsAParallelPartOfTheLargestWindow) {
    const PartSummary* summary = findPartSummary("rom");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->bus, PartBus::Parallel);
    EXPECT_EQ(summary->size, 128u * 1024);
    EXPECT_FALSE(summary->protectedByDefault);
}

TEST(RomPart, NoCommandSequenceChangesItOrAnswersAnId) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        int busWrites = 0;
        FlashSetup setup;
        setup.onBusWrite = [&] { ++busWrites; };
        auto part = makeFlashPart("rom", clock, setup);
        auto& rom = dynamic_cast<ParallelFlash&>(*part);
        const std::vector<uint8_t> image = romImagePattern(rom.contents().size());
        rom.contents() = image;
        for (auto [address, value] : c.cycles) rom.write(address, value);
        clock.advanceNs(100 * kMs);
        // An ID read, a status poll and a read-back all see the array.
        EXPECT_EQ(rom.read(0), 0x55);
        EXPECT_EQ(rom.read(1), 0xAA);
        EXPECT_EQ(rom.read(0), 0x55) << "no toggling status bit";
        EXPECT_EQ(rom.read(0x20001), image[1]) << "only 17 address lines";
        EXPECT_TRUE(rom.contents() == image);
        EXPECT_EQ(rom.nextEventNs(), kNever);
        EXPECT_EQ(busWrites, static_cast<int>(c.cycles.size())) << "every cycle reached the bus";
        ASSERT_EQ(rom.accessLog().size(), c.cycles.size());
        for (const FlashEvent& event : rom.accessLog()) EXPECT_EQ(event.outcome, FlashOutcome::Ignored);
    }
}

// Fitted to either chip, the window shows the whole ROM, and a card's
// write pass-through does not make it writable.
TEST(RomPart, OnBothChipsTheWindowShowsTheImageAndDropsWrites) {
    VirtualClock clock;
    AtiChipConfig ati;
    ati.flash.part = "rom";
    auto atiCard = makeAtiChip(ati, clock, {});
    auto& atiChip = dynamic_cast<AtiChip&>(*atiCard);
    const std::vector<uint8_t> image = romImagePattern(128 * 1024);
    atiChip.part()->contents() = image;
    atiChip.write(AtiChip::kRegisterBar, 0x30, 1, 0x80);
    for (auto [address, value] : kSequences[0].cycles) atiChip.write(CardDevice::kRom, address, 1, value);
    EXPECT_EQ(atiChip.read(CardDevice::kRom, 0, 2), 0xAA55u);
    EXPECT_EQ(atiChip.read(CardDevice::kRom, 0x1FFFC, 4),
              uint32_t(image[0x1FFFC]) | image[0x1FFFD] << 8 | image[0x1FFFE] << 16 | uint32_t(image[0x1FFFF]) << 24);
    EXPECT_TRUE(atiChip.windowImage() == image);

    NvChipConfig nv;
    nv.flash.part = "rom";
    auto nvCard = makeNvChip(nv, clock, {});
    auto& nvChip = dynamic_cast<NvChip&>(*nvCard);
    nvChip.part()->contents() = image;
    nvChip.write(0, 0x1850, 4, 0);  // PROM pins on
    nvChip.write(0, NvChip::kRomWindow + 0x5555, 1, 0xAA);
    EXPECT_EQ(nvChip.read(0, NvChip::kRomWindow, 1), 0x55u);
    EXPECT_EQ(nvChip.read(0, NvChip::kRomWindow + 0x20001, 1), 0xAAu) << "128 KB repeat in the 1 MB window";
    EXPECT_TRUE(nvChip.part()->contents() == image);
}

}  // namespace
}  // namespace sim
