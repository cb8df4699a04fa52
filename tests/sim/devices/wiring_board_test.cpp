// The board layer between the ATI chip's ROM bus and a parallel part's pins.
#include <gtest/gtest.h>

#include <memory>

#include "sim/chips/board_wiring.h"

namespace sim {
namespace {

constexpr Wiring kAllWirings[] = {Wiring::Normal, Wiring::Remapped, Wiring::Inverted};

// The remapped board as the software's line map sees it: where a command
// cycle aimed at a chip address has to go in the window.
struct RemappedAddress { uint32_t chip, window; };
constexpr RemappedAddress kRemappedAddresses[] = {
    {0x5555, 0x2DAA}, {0x2AAA, 0xC255}, {0x0001, 0x0400}, {0x0000, 0x0000},
    {0x1000, 0x0080},                   // a(7) = 12
    {0x15555, 0x12DAA},                 // A16 is wired straight
};

TEST(WiringRemapped, CommandAddressesLandOnTheirChipLines) {
    const BoardWiring wiring(Wiring::Remapped);
    for (const auto& c : kRemappedAddresses) {
        EXPECT_EQ(wiring.chipAddress(c.window), c.chip) << std::hex << "window " << c.window;
        EXPECT_EQ(wiring.windowOffset(c.chip), c.window) << std::hex << "chip " << c.chip;
    }
}

struct RemappedData { uint8_t command, bus; };
constexpr RemappedData kRemappedData[] = {{0xAA, 0xD2}, {0x55, 0x2D}, {0x90, 0x48},
                                          {0x08, 0x80}, {0x10, 0x08}};

TEST(WiringRemapped, CommandBytesTravelPermuted) {
    const BoardWiring wiring(Wiring::Remapped);
    for (const auto& c : kRemappedData)
        EXPECT_EQ(wiring.chipDataOnWrite(c.bus), c.command) << std::hex << "bus " << int{c.bus};
}

TEST(WiringInverted, AddressesAreComplementedBelowA16) {
    const BoardWiring wiring(Wiring::Inverted);
    EXPECT_EQ(wiring.chipAddress(0xFFFF), 0x0000u);
    EXPECT_EQ(wiring.chipAddress(0xFFFE), 0x0001u);
    EXPECT_EQ(wiring.chipAddress(0xAAAA), 0x5555u);
    EXPECT_EQ(wiring.chipAddress(0x1FFFF), 0x10000u);
}

TEST(WiringInverted, DataIsComplementedOnWritesOnly) {
    const BoardWiring wiring(Wiring::Inverted);
    EXPECT_EQ(wiring.chipDataOnWrite(0x55), 0xAA);
    EXPECT_EQ(wiring.busDataOnRead(0x55), 0x55);
    EXPECT_EQ(wiring.chipDataShownAs(0x55), 0x55);
}

TEST(WiringNormal, EverythingPassesStraight) {
    const BoardWiring wiring(Wiring::Normal);
    for (uint32_t w : {0u, 0x5555u, 0x1FFFFu})
        EXPECT_EQ(wiring.chipAddress(w), w);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(wiring.chipDataOnWrite(static_cast<uint8_t>(b)), b);
        EXPECT_EQ(wiring.busDataOnRead(static_cast<uint8_t>(b)), b);
    }
}

// Every wiring is a one-to-one map of the whole 128 KB window, and the image
// conversion reads back what it was given.
TEST(WiringAll, MapsAreOneToOneAndInvertible) {
    for (Wiring w : kAllWirings) {
        const BoardWiring wiring(w);
        std::unique_ptr<bool[]> hit = std::make_unique<bool[]>(0x20000);  // all false
        for (uint32_t offset = 0; offset < 0x20000; ++offset) {
            const uint32_t chip = wiring.chipAddress(offset);
            // Asserted where one fails only: an assertion's bookkeeping for
            // each offset of the window is most of the test's time.
            if (chip >= 0x20000u || hit[chip] || wiring.windowOffset(chip) != offset) {
                ASSERT_LT(chip, 0x20000u);
                ASSERT_FALSE(hit[chip]) << "two offsets reach chip " << std::hex << chip;
                ASSERT_EQ(wiring.windowOffset(chip), offset);
            }
            hit[chip] = true;
        }
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(wiring.busDataOnRead(wiring.chipDataShownAs(static_cast<uint8_t>(b))), b);
    }
}

// What the software writes as an image byte comes back unchanged on normal and
// remapped boards; an inverted board needs the complement written.
TEST(WiringAll, ImageBytesThroughTheBus) {
    struct Case { Wiring wiring; uint8_t writeMask; };
    const Case cases[] = {{Wiring::Normal, 0x00}, {Wiring::Remapped, 0x00}, {Wiring::Inverted, 0xFF}};
    for (const auto& c : cases) {
        const BoardWiring wiring(c.wiring);
        for (int v = 0; v < 256; ++v) {
            const uint8_t stored = wiring.chipDataOnWrite(static_cast<uint8_t>(v ^ c.writeMask));
            ASSERT_EQ(wiring.busDataOnRead(stored), v);
        }
    }
}

}  // namespace
}  // namespace sim
