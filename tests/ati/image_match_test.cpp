// The board-match test on a simulated machine: the image chosen from a
// single-image file or a "$KT0" container, the variant comparison with the
// card's own ROM, and the access it leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ati/adapter/setup_access.h"
#include "hw/pci_bios.h"
#include "hw/physical_memory.h"
#include "ati/image/match_image_file.h"
#include "tests/support/machine_file.h"
#include "tests/support/machine_fixture.h"
#include "tools/bios_image_builder.h"

namespace {

using biosimage::Bytes;
using biosimage::MakerBlock;

using machinefile::text;

// One ATI card; the parallel ones hold an SST39VF010, the serial ones an
// M25P05.
std::string atiCard(const std::string& at, const std::string& image, unsigned romType = 4,
                    const std::string& extra = "") {
    const char* part = romType == 4 ? "SST39VF010" : "M25P05";
    return "[[card]]\nat = \"" + at + "\"\nvendor = 0x1002\ndevice = 0x5159\n" + extra +
           "[card.ati]\nrom_type = " + std::to_string(romType) + "\nflash = \"" + part + "\"\nimage = \"" + image +
           "\"\n";
}

const char kConfig[] =
    "asic 5000 F000 PARCHIP FFFF 0 0\n"
    "asic_sf 5000 F000 SERCHIP FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n";

Bytes cardRom(uint8_t variant) { return biosimage::build({.maker = MakerBlock{.variant = variant}}); }
Bytes plainRom() { return biosimage::build({}); }
Bytes fileImage(uint8_t variant) { return biosimage::build({.maker = MakerBlock{.offset = 0x500, .variant = variant}}); }

class ImageMatchTest : public MachineTest {
protected:
    // Boots one parallel card holding `rom`.
    void bootOneCard(const Bytes& rom) {
        AccessContext = AccessContextRecord{};  // nothing set up on the new machine
        folder().write("card0.rom", text(rom));
        boot(atiCard("01:00.0", "card0.rom"));
        loadConfig(kConfig);
    }

    // matchImageFile on `file` for `adapter`, with the console text it printed.
    ImageMatch match(const Bytes& file, int adapter, std::string& out) {
        folder().write("bios.rom", text(file));
        FILE* f = std::fopen("bios.rom", "rb");
        EXPECT_NE(f, nullptr);
        testing::internal::CaptureStdout();
        ImageMatch result = matchImageFile(f, adapter);
        out = testing::internal::GetCapturedStdout();
        std::fclose(f);
        return result;
    }

    ImageMatch match(const Bytes& file, int adapter = 0) {
        std::string ignored;
        return match(file, adapter, ignored);
    }

    // The end of the program that matchImageFile caused, and what it printed.
    int fatalEnd(const Bytes& file, std::string& out) {
        folder().write("bios.rom", text(file));
        FILE* f = std::fopen("bios.rom", "rb");
        testing::internal::CaptureStdout();
        int status = exitStatusOf([&] { matchImageFile(f, 0); });
        out = testing::internal::GetCapturedStdout();
        return status;
    }
};

struct VariantMatchCase {
    const char* what;
    Bytes card;
    Bytes file;
    bool forced;
    int result;
};

TEST_F(ImageMatchTest, ComparesTheFilesVariantWithTheCardsMakerBlock) {
    const VariantMatchCase cases[] = {
        {"same variant", cardRom(1), fileImage(1), false, 0},
        {"other variant", cardRom(1), fileImage(2), false, 1},
        {"other variant, forced flash", cardRom(1), fileImage(2), true, 0},
        {"file variant from build marks, equal",
         cardRom(0), biosimage::build({.device = 0x5159, .marks = {{0x110, "8x16"}}}), false, 0},
        {"file variant from build marks, other",
         cardRom(1), biosimage::build({.device = 0x5159, .marks = {{0x110, "8x16"}}}), false, 1},
        {"file without block or marks against a known card", cardRom(0), plainRom(), false, 1},
        {"card block holding FFh", cardRom(0xFF), fileImage(2), false, 0},
        // The card side never derives a variant from its build marks.
        {"card without block", biosimage::build({.device = 0x5159, .marks = {{0x110, "8x16"}}}), fileImage(2), false, 0},
    };
    for (const VariantMatchCase& c : cases) {
        bootOneCard(c.card);
        runOptions.forcedFlash = c.forced;
        ImageMatch m = match(c.file);
        EXPECT_EQ(m.result, c.result) << c.what;
        EXPECT_EQ(m.fileOffset, 0u) << c.what;
        EXPECT_EQ(m.declaredLength, 0x10000u) << c.what;
    }
}

TEST_F(ImageMatchTest, LeavesAParallelCardSetUpForReading) {
    bootOneCard(cardRom(1));
    ImageMatch m = match(fileImage(1));
    EXPECT_EQ(AccessContext.activeMode, kSetupRead);
    ASSERT_NE(m.window, 0u);
    ASSERT_NE(m.regs, 0u);
    EXPECT_EQ(readWindow(m.window, 0), 0x55);
    EXPECT_EQ(readWindow(m.window, 0x400), '$');
}

TEST_F(ImageMatchTest, ReleasesASerialCard) {
    folder().write("card0.rom", text(cardRom(2)));
    boot(atiCard("01:00.0", "card0.rom", 6));
    loadConfig(kConfig);
    ImageMatch m = match(fileImage(1));
    EXPECT_EQ(m.result, 1);  // the variant was read through the serial ROM controller
    EXPECT_EQ(AccessContext.activeMode, 0u);
    EXPECT_EQ(m.regs, 0u);
    EXPECT_EQ(m.window, 0u);
}

TEST_F(ImageMatchTest, ReadsASerialCardOnlyAsFarAsItsMakerBlock) {
    // Each byte read from a serial ROM is a frame on the serial bus. Blocks
    // around the end of the first kilobyte read and the last place searched.
    for (uint16_t offset : {0x400, 0x3F8, 0x3FE, 0xFFF0}) {
        folder().write("card0.rom", text(biosimage::build({.maker = MakerBlock{.offset = offset, .variant = 2}})));
        boot(atiCard("01:00.0", "card0.rom", 6));
        loadConfig(kConfig);
        atiChip().controller().clearFrames();
        EXPECT_EQ(match(fileImage(1)).result, 1) << offset;  // the card's variant 2 was found
        uint64_t bytesRead = 0;
        for (const sim::SerialFrame& frame : atiChip().controller().frames())
            if (frame.opcode == 0x03) bytesRead += frame.count;
        EXPECT_LE(bytesRead, 2 * (offset + 15u) + 1) << offset;  // + the set-up's look at byte 0
    }
}

TEST_F(ImageMatchTest, ComparesWithTheCardBeingFlashedNotAdapterZero) {
    folder().write("card0.rom", text(cardRom(0)));
    folder().write("card1.rom", text(cardRom(1)));
    boot(atiCard("01:00.0", "card0.rom") + atiCard("02:00.0", "card1.rom"));
    loadConfig(kConfig);
    ASSERT_EQ(scanAdapters(), 2);

    // The flash command holds the access of its own card when it asks.
    const Adapter& second = AdapterTable.entries[1];
    RegisterAperture regs;
    RomWindow window;
    ASSERT_EQ(SetupAccess(second.bus, second.devfn, atiConfig.asics[second.asicIndex], regs, window, kSetupWrite),
              nullptr);
    std::string out;
    ImageMatch m = match(fileImage(1), 1, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(AccessContext.activeMode, kSetupRead);
    EXPECT_EQ(AccessContext.bus, 2);
    EXPECT_EQ(readWindow(m.window, 0x400 + 14), 1);  // the views are the second card's

    SetupAccess(second.bus, second.devfn, atiConfig.asics[second.asicIndex], regs, window, kSetupRelease);
    EXPECT_EQ(match(fileImage(1), 0).result, 1);
    EXPECT_EQ(AccessContext.bus, 1);
}

TEST_F(ImageMatchTest, ReadsASerialCardFollowedByAParallelOne) {
    // The scan leaves the ROM kind of the last card it found (parallel); the
    // set-up of the serial card must still clear the chip's ROM bit, behind
    // which the serial ROM controller does not answer on a real card.
    folder().write("card0.rom", text(cardRom(1)));
    folder().write("card1.rom", text(cardRom(2)));
    boot(atiCard("01:00.0", "card0.rom", 6) + atiCard("02:00.0", "card1.rom"));
    loadConfig(kConfig);
    ASSERT_EQ(scanAdapters(), 2);
    RegisterAperture regs{mapPhysical(pciReadDword(1, 0, 0x18) & ~0x0Fu)};
    ASSERT_NE(regs, 0u);
    writeReg(regs, 0x30, 0x1000);  // the chip's ROM bit, which hides the serial ROM
    unmapPhysical(regs);

    EXPECT_EQ(match(fileImage(1), 0).result, 0);
    EXPECT_EQ(atiChip(0).storedRegister(0x30) & 0x1000, 0u);
    EXPECT_EQ(match(fileImage(2), 0).result, 1);
    EXPECT_EQ(AccessContext.activeMode, 0u);
}

TEST_F(ImageMatchTest, ContainerChoosesTheFirstFittingSlot) {
    bootOneCard(cardRom(1));
    Bytes fitting = biosimage::build({.size = 0x8000, .maker = MakerBlock{.variant = 1}});
    Bytes container = biosimage::buildContainer({{fileImage(2)}, {}, {fitting}, {fileImage(1)}});
    std::string out;
    ImageMatch m = match(container, 0, out);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, biosimage::slotOffset(container, 2));
    EXPECT_EQ(m.declaredLength, 0x8000u);
    EXPECT_EQ(out, "\nThe current BIOS version is the newest.\n");
}

TEST_F(ImageMatchTest, ContainerSlotFittingWithoutMakerBlockPrintsNothing) {
    bootOneCard(cardRom(0));
    Bytes marked = biosimage::build({.device = 0x5159, .marks = {{0x110, "8x16"}}});
    Bytes container = biosimage::buildContainer({{fileImage(2)}, {marked}});
    std::string out;
    ImageMatch m = match(container, 0, out);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, biosimage::slotOffset(container, 1));
    EXPECT_EQ(out, "");
}

TEST_F(ImageMatchTest, ContainerWithoutAFittingSlot) {
    bootOneCard(cardRom(1));
    Bytes container = biosimage::buildContainer({{fileImage(2)}, {fileImage(0)}});
    EXPECT_EQ(match(container).result, 1);
}

TEST_F(ImageMatchTest, ContainerWithAllSlotsEmptyChoosesNothing) {
    bootOneCard(cardRom(1));
    std::string out;
    ImageMatch m = match(biosimage::buildContainer({{}, {}, {}}), 0, out);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, 0u);
    EXPECT_EQ(m.declaredLength, 0u);
    EXPECT_EQ(out, "");
}

TEST_F(ImageMatchTest, ContainerSlotPastTheEndOfTheFile) {
    // The slot reads as 64 KB of FFh: no image there, so no variant.
    bootOneCard(cardRom(1));
    Bytes dangling = biosimage::buildContainer({{std::nullopt, 0x100000}});
    EXPECT_EQ(match(dangling).result, 1);
    Bytes thenGood = biosimage::buildContainer({{std::nullopt, 0x100000}, {fileImage(1)}});
    ImageMatch m = match(thenGood);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, biosimage::slotOffset(thenGood, 1));

    // A card without a block fits anything, even the FFh past the end; the
    // caller then reads nothing there.
    bootOneCard(plainRom());
    m = match(dangling);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, 0x100000u);
    EXPECT_EQ(m.declaredLength, 0xFFu * 512);
}

TEST_F(ImageMatchTest, ContainerCutShortHasEmptySlots) {
    bootOneCard(cardRom(1));
    Bytes container = biosimage::buildContainer({{}, {}, {}, {}, {}, {}, {}, {fileImage(1)}});
    container.resize(20);  // the signature and four slots
    ImageMatch m = match(container);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.fileOffset, 0u);
}

TEST_F(ImageMatchTest, FileOfNeitherKindEndsTheProgram) {
    bootOneCard(cardRom(1));
    const Bytes files[] = {{'M', 'Z', 0x90, 0}, {}, {0x55}, {'$', 'K', 'T', '1'}};
    for (const Bytes& file : files) {
        std::string out;
        EXPECT_EQ(fatalEnd(file, out), 1);
        EXPECT_EQ(out, "The file is not for Kestrova VGA BIOS !!!\n");
    }
}

TEST_F(ImageMatchTest, FailedSetUpEndsTheProgram) {
    folder().write("card0.rom", text(cardRom(1)));
    boot(atiCard("01:00.0", "card0.rom", 4, "bar2 = 0\n"));
    loadConfig(kConfig);
    std::string out;
    EXPECT_EQ(fatalEnd(fileImage(1), out), 1);
    EXPECT_EQ(out, "Reg mapping error.\n");
}

}  // namespace
