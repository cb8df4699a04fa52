// The serial branch of the flash command leaves the chip's pass-through of
// window writes off, on PCI Express too, where the ordinary switch-off
// clears bit 2 of register 4Ch and not the pass-through bit 1.
#include "ati/commands/flash_serial.h"
#include "tests/ati/serial_card.h"
#include "tools/bios_image_builder.h"

namespace serial_test {
namespace {

class FlashSerialRom : public SerialCardTest {
protected:
    // The ROM already holds the file: the branch's own switch-off at its end
    // is the only one on this path.
    void flashAlreadyProgrammed(const char* link) {
        biosimage::Bytes bios = biosimage::build({.size = 0x10000, .device = 0x5159});
        bootCard({.part = "M25P05", .romType = 6, .image = bios, .link = link}, false);
        folder().write("new.rom", text(bios));
        scanAdapters();
        ASSERT_EQ(flashSerialRom(0, "new.rom", 0), 2);
        EXPECT_EQ(AccessContext.activeMode, 0u);
    }
};

TEST_F(FlashSerialRom, LeavesRomWritesOffOnAgp) {
    flashAlreadyProgrammed("agp");
    EXPECT_FALSE(atiChip().romWritePassThrough());
}

TEST_F(FlashSerialRom, LeavesRomWritesOffOnPciExpress) {
    flashAlreadyProgrammed("pcie");
    EXPECT_FALSE(atiChip().romWritePassThrough());
}

}  // namespace
}  // namespace serial_test
