// Which register writes leave the chip as it was: the machine treats a poll
// loop that rewrites the serial control register before each status read as
// a busy wait only when that rewrite changes nothing.
#include <gtest/gtest.h>

#include "sim/chips/ati_chip.h"
#include "tests/sim/devices/ati_chip_ranges.h"
#include "sim/flash/catalogue.h"

namespace sim {
namespace {

using testing::kIo;
using testing::kRegs;

TEST(AtiWriteChanges, OnlyRewritesOfTheSameValueChangeNothing) {
    VirtualClock clock;
    AtiChip chip{AtiChipConfig{}, clock, nullptr};
    chip.write(kRegs, 0x1C0, 4, 0x09000010);
    chip.write(kRegs, 0x50, 4, 0x12345678);
    struct Case { const char* what; int index; uint32_t offset; int bytes; uint32_t value; bool changes; };
    const Case cases[] = {
        {"control, same value", kRegs, 0x1C0, 4, 0x09000010, false},
        {"control, another mode", kRegs, 0x1C0, 4, 0x09000000, true},
        {"a storage register, same value", kRegs, 0x50, 4, 0x12345678, false},
        {"one byte of it, same value", kRegs, 0x51, 1, 0x56, false},
        {"one byte of it, new value", kRegs, 0x51, 1, 0x57, true},
        {"through the I/O aperture, same value", kIo, 0x50, 4, 0x12345678, false},
        {"the ROM window", AtiChip::kRom, 0, 1, 0xFF, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chip.writeChanges(c.index, c.offset, c.bytes, c.value), c.changes) << c.what;
}

TEST(AtiWriteChanges, RewritingControlDuringABurstDropsItSoItChanges) {
    VirtualClock clock;
    AtiChipConfig config;
    config.romType = 6;
    AtiChip chip{config, clock, makeFlashPart("M25P05", clock, FlashSetup{})};
    chip.write(kRegs, 0x1C0, 4, 0x097F0200);
    chip.write(kRegs, 0x30, 4, 0x80);  // ROM write pass-through on
    chip.write(AtiChip::kRom, 0, 1, 0x12);  // first byte of a 128-byte burst
    EXPECT_TRUE(chip.writeChanges(kRegs, 0x1C0, 4, 0x097F0200));
}

}  // namespace
}  // namespace sim
