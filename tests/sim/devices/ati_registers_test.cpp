// The ATI chip's apertures and registers, driven as the machine drives them:
// (BAR index, offset, bytes) accesses.
#include <gtest/gtest.h>

#include "sim/chips/ati_chip.h"
#include "tests/sim/devices/ati_chip_ranges.h"

namespace sim {
namespace {

using testing::kIo;
using testing::kRegs;
constexpr int kFb = AtiChip::kFrameBufferBar;

// Every test gets its own chip with no flash part fitted. The clock is declared before the chip
// because members are built in declaration order and the chip's initializer uses it.
class AtiRegisters : public ::testing::Test {
protected:
    VirtualClock clock;
    // The strap value and the ROM type differ on purpose: 5h shows up in bits 16 to 19 of register
    // E0h and Ah in bits 20 to 23 of E4h, so a mixed-up field fails.
    AtiChip chip{[] {
        AtiChipConfig config;
        config.strap = 0x5;
        config.romType = 0xA;
        return config;
    }(), clock, nullptr};
};

TEST_F(AtiRegisters, ApertureShapes) {
    EXPECT_EQ(chip.barShape(0).kind, BarShape::Memory);
    EXPECT_EQ(chip.barShape(0).size, 128u << 20);
    EXPECT_EQ(chip.barShape(1).kind, BarShape::Io);
    EXPECT_EQ(chip.barShape(1).size, 256u);
    EXPECT_EQ(chip.barShape(2).kind, BarShape::Memory);
    EXPECT_EQ(chip.barShape(2).size, 64u << 10);
    for (int unused : {3, 4, 5})
        EXPECT_EQ(chip.barShape(unused).kind, BarShape::Unused);
    EXPECT_EQ(chip.romSize(), 128u << 10);
}

// The strap fields read the board's straps whatever is written; the other bits
// of those registers are storage.
TEST_F(AtiRegisters, StrapFieldsAreReadOnly) {
    struct Case { uint32_t reg; uint32_t field; uint32_t strapped; };
    const Case cases[] = {{0xE0, 0x000F0000, 0x00050000}, {0xE4, 0x00F00000, 0x00A00000}};
    for (const auto& c : cases) {
        for (int bar : {kIo, kRegs}) {
            EXPECT_EQ(chip.read(bar, c.reg, 4), c.strapped) << std::hex << c.reg;
            chip.write(bar, c.reg, 4, 0xFFFFFFFF);
            // For E0h an all-ones write reads back as FFF5FFFFh: every bit is stored but the
            // field, which stays 5.
            EXPECT_EQ(chip.read(bar, c.reg, 4), (0xFFFFFFFF & ~c.field) | c.strapped);
            // Writing zero clears the storage bits again, which the first check for the next
            // aperture and the byte reads after the loop rely on.
            chip.write(bar, c.reg, 4, 0);
            EXPECT_EQ(chip.read(bar, c.reg, 4), c.strapped);
        }
    }
    // A byte write onto the strap byte cannot change the field either.
    chip.write(kRegs, 0xE6, 1, 0x00);
    // E6h is bits 16 to 23 of E4h, so the field is its high nibble and the written zero stays
    // below it. In E2h the field is the low nibble.
    EXPECT_EQ(chip.read(kRegs, 0xE6, 1), 0xA0u);
    EXPECT_EQ(chip.read(kIo, 0xE2, 1), 0x05u);
}

TEST_F(AtiRegisters, PartialAccessesHitTheBytesTheyCover) {
    chip.write(kRegs, 0x1234, 4, 0x11223344);
    chip.write(kRegs, 0x1235, 1, 0xAB);
    EXPECT_EQ(chip.read(kRegs, 0x1234, 4), 0x1122AB44u);
    chip.write(kRegs, 0x1236, 2, 0xCDEF);
    EXPECT_EQ(chip.read(kRegs, 0x1234, 4), 0xCDEFAB44u);
    EXPECT_EQ(chip.read(kRegs, 0x1235, 2), 0xEFABu);
    // An unaligned double word straddles two registers.
    chip.write(kRegs, 0x2002, 4, 0xA1B2C3D4);
    // The bytes D4h, C3h, B2h, A1h go to 2002h to 2005h, so the lower half of the value lands in
    // the upper half of register 2000h.
    EXPECT_EQ(chip.read(kRegs, 0x2000, 4), 0xC3D40000u);
    EXPECT_EQ(chip.read(kRegs, 0x2004, 4), 0x0000A1B2u);
    EXPECT_EQ(chip.read(kRegs, 0x2001, 4), 0xB2C3D400u);
}

TEST_F(AtiRegisters, IoApertureAliasesTheFirstRegisters) {
    chip.write(kIo, 0x40, 4, 0xDEADBEEF);
    EXPECT_EQ(chip.read(kRegs, 0x40, 4), 0xDEADBEEFu);
    chip.write(kRegs, 0xFC, 4, 0x01020304);
    EXPECT_EQ(chip.read(kIo, 0xFC, 4), 0x01020304u);
    EXPECT_EQ(chip.read(kIo, 0xFD, 1), 0x03u);
    // Register 100h is beyond the I/O aperture.
    chip.write(kRegs, 0x100, 4, 0x55);
    // FCh is the last double word of the 256-byte I/O aperture; writing it must not spill into
    // 100h.
    chip.write(kIo, 0xFC, 4, 0);
    EXPECT_EQ(chip.read(kRegs, 0x100, 4), 0x55u);
}

TEST_F(AtiRegisters, RomWriteControlsPowerUpClear) {
    EXPECT_EQ(chip.read(kRegs, 0x30, 4), 0u);
    EXPECT_EQ(chip.read(kRegs, 0x4C, 4), 0u);
    EXPECT_FALSE(chip.romWritePassThrough());
}

TEST_F(AtiRegisters, SerialControllerPowerUpValues) {
    EXPECT_EQ(chip.read(kRegs, 0x1C0, 4), 0x09000000u);
    EXPECT_EQ(chip.read(kRegs, 0x1C4, 4), 0u);
    EXPECT_EQ(chip.read(kRegs, 0x1C1, 1), 0u);
}

TEST_F(AtiRegisters, FrameBufferIsStorage) {
    // 7FFFFFCh is the last double word of the 128 MB aperture, so the whole advertised size has to
    // be backed.
    EXPECT_EQ(chip.read(kFb, 0x7FFFFFC, 4), 0u);
    chip.write(kFb, 0x7FFFFFC, 4, 0x12345678);
    chip.write(kFb, 0x1001, 1, 0x9A);
    EXPECT_EQ(chip.read(kFb, 0x7FFFFFD, 2), 0x3456u);
    EXPECT_EQ(chip.read(kFb, 0x1000, 4), 0x9A00u);
}

}  // namespace
}  // namespace sim
