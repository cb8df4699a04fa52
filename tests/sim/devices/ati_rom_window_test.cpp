// The ATI chip's ROM window onto a parallel part: write pass-through, the part
// repeating in the window, the board wiring, and the image file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/chips/ati_chip.h"
#include "tests/sim/devices/ati_chip_ranges.h"
#include "tests/sim/devices/ati_nv_fake_parts.h"
#include "tests/support/byte_buffers.h"

namespace sim {
namespace {

using testing::FakeParallelFlash;
using testing::kRegs;
using testing::kRom;

struct Board {
    explicit Board(Wiring wiring = Wiring::Normal, size_t size = 128 * 1024, bool pciExpress = false,
                   std::filesystem::path image = {}) {
        AtiChipConfig config;
        config.wiring = wiring;
        config.pciExpress = pciExpress;
        config.flash.part = "fake";
        config.flash.image = std::move(image);
        auto fake = std::make_unique<FakeParallelFlash>(size, 0xBF, 0xD5);
        part = fake.get();
        chip = std::make_unique<AtiChip>(config, clock, std::move(fake));
    }
    void enableRomWrites() {
        chip->write(kRegs, 0x30, 1, 0x80);
        chip->write(kRegs, 0x4C, 1, 0x02);
    }
    VirtualClock clock;
    FakeParallelFlash* part;
    std::unique_ptr<AtiChip> chip;
};

std::filesystem::path scratchFile(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("ati_window_") + test->test_suite_name() + "_" + test->name() + "_" +
                std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir / name;
}

std::vector<uint8_t> windowPattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8) ^ (i >> 16));
    return bytes;
}

void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path& file) { return testbytes::readBytes(file); }

// Which register passes window writes through depends on the link; the other
// link's bit does nothing.
struct PassThroughCase { bool pciExpress; uint32_t reg; uint8_t bit; uint32_t otherReg; uint8_t otherBit; };
constexpr PassThroughCase kPassThrough[] = {
    {false, 0x30, 0x80, 0x4C, 0x02},
    {true, 0x4C, 0x02, 0x30, 0x80},
};

TEST(AtiRomWindow, WritesReachThePartOnlyThroughTheLinksPassThroughBit) {
    for (const auto& c : kPassThrough) {
        SCOPED_TRACE(c.pciExpress ? "PCI Express" : "PCI/AGP");
        Board board(Wiring::Normal, 128 * 1024, c.pciExpress);
        board.chip->write(kRom, 0x5555, 1, 0xAA);
        EXPECT_TRUE(board.part->writes.empty()) << "pass-through powers up off";

        board.chip->write(kRegs, c.otherReg, 1, c.otherBit);
        board.chip->write(kRom, 0x5555, 1, 0xAA);
        EXPECT_TRUE(board.part->writes.empty()) << "the other link's bit";

        board.chip->write(kRegs, c.reg, 4, board.chip->read(kRegs, c.reg, 4) | c.bit);
        board.chip->write(kRom, 0x5555, 1, 0xAA);
        EXPECT_EQ(board.part->writes.size(), 1u);

        board.chip->write(kRegs, c.reg, 1, 0x00);
        board.chip->write(kRom, 0x2AAA, 1, 0x55);
        EXPECT_EQ(board.part->writes.size(), 1u) << "cleared again";
        // Reads never depend on the pass-through.
        EXPECT_EQ(board.chip->read(kRom, 0, 1), 0xFFu);
    }
}

TEST(AtiRomWindow, SmallPartRepeatsInTheWindow) {
    const auto file = scratchFile("card.rom");
    writeFile(file, windowPattern(64 * 1024));
    Board board(Wiring::Normal, 64 * 1024, false, file);
    for (uint32_t offset : {0x0000u, 0x1234u, 0xFFFFu}) {
        EXPECT_EQ(board.chip->read(kRom, offset, 1), windowPattern(64 * 1024)[offset]);
        EXPECT_EQ(board.chip->read(kRom, offset + 0x10000, 1), windowPattern(64 * 1024)[offset]);
    }
    EXPECT_EQ(board.chip->read(kRom, 0x1FFFE, 2), board.chip->read(kRom, 0xFFFE, 2));
}

TEST(AtiRomWindow, WideReadsGatherConsecutiveBytes) {
    const auto file = scratchFile("card.rom");
    writeFile(file, {0x55, 0xAA, 0x40, 0xE9, 0x12});
    Board board(Wiring::Normal, 128 * 1024, false, file);
    EXPECT_EQ(board.chip->read(kRom, 0, 4), 0xE940AA55u);
    EXPECT_EQ(board.chip->read(kRom, 1, 2), 0x40AAu);
    EXPECT_EQ(board.chip->read(kRom, 4, 4), 0xFFFFFF12u) << "short file reads as FFh beyond its end";
}

TEST(AtiRomWindow, NoPartFittedReadsAllOnes) {
    VirtualClock clock;
    AtiChip chip(AtiChipConfig{}, clock, nullptr);
    chip.write(kRegs, 0x30, 1, 0x80);
    chip.write(kRom, 0, 1, 0x00);
    EXPECT_EQ(chip.read(kRom, 0, 1), 0xFFu);
    EXPECT_EQ(chip.read(kRom, 0x1FFFC, 4), 0xFFFFFFFFu);
    EXPECT_EQ(chip.nextEventNs(), kNever);
    chip.saveImage();  // nothing to save, nothing to fail
}

// The JEDEC ID read as the software must send it for each board: the chip
// cycles reach the part as AA@5555, 55@2AAA, 90@5555 only when addressed and
// coded for the wiring.
struct WindowIdCase {
    const char* what;
    Wiring wiring;
    uint32_t first, second;  // window offsets of the chip's 5555h and 2AAAh
    uint8_t aa, x55, x90;    // bus bytes that arrive as AAh, 55h, 90h
    uint32_t makerAt, deviceAt;
    uint8_t maker, device;   // bus bytes read back
};
const WindowIdCase kWindowIdCases[] = {
    {"normal", Wiring::Normal, 0x5555, 0x2AAA, 0xAA, 0x55, 0x90, 0x0000, 0x0001, 0xBF, 0xD5},
    // The bytes read come through the data permutation too; the software's
    // read map turns DFh, 6Dh back into BFh, D5h.
    {"remapped", Wiring::Remapped, 0x2DAA, 0xC255, 0xD2, 0x2D, 0x48, 0x0000, 0x0400, 0xDF, 0x6D},
    // Complemented cycles; the read path has no inverter.
    {"inverted", Wiring::Inverted, 0xAAAA, 0xD555, 0x55, 0xAA, 0x6F, 0xFFFF, 0xFFFE, 0xBF, 0xD5},
};

TEST(AtiRomWindow, JedecIdThroughEachWiring) {
    using Cycle = FakeParallelFlash::Cycle;
    for (const auto& c : kWindowIdCases) {
        SCOPED_TRACE(c.what);
        Board board(c.wiring);
        board.enableRomWrites();
        board.chip->write(kRom, c.first, 1, c.aa);
        board.chip->write(kRom, c.second, 1, c.x55);
        board.chip->write(kRom, c.first, 1, c.x90);
        EXPECT_EQ(board.part->writes,
                  (std::vector<Cycle>{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}}));
        ASSERT_TRUE(board.part->inIdMode());
        EXPECT_EQ(board.chip->read(kRom, c.makerAt, 1), c.maker);
        EXPECT_EQ(board.chip->read(kRom, c.deviceAt, 1), c.device);
    }
}

TEST(AtiRomWindow, PlainCommandCyclesMissARemappedPart) {
    Board board(Wiring::Remapped);
    board.enableRomWrites();
    board.chip->write(kRom, 0x5555, 1, 0xAA);
    board.chip->write(kRom, 0x2AAA, 1, 0x55);
    board.chip->write(kRom, 0x5555, 1, 0x90);
    EXPECT_FALSE(board.part->inIdMode());
    EXPECT_EQ(board.chip->read(kRom, 0, 2), 0xFFFFu) << "still the (erased) array";
}

// The image file holds the window's view: loading and saving are transparent
// on every board, and a byte programmed through the window lands in the file
// at the offset the software wrote it to.
struct ImageCase {
    const char* what;
    Wiring wiring;
    uint32_t first, second;
    uint8_t aa, x55, xA0;
    uint8_t dataMask;  // what the software does to a data byte for this board
};
const ImageCase kImageCases[] = {
    {"normal", Wiring::Normal, 0x5555, 0x2AAA, 0xAA, 0x55, 0xA0, 0x00},
    {"remapped", Wiring::Remapped, 0x2DAA, 0xC255, 0xD2, 0x2D, 0x50, 0x00},
    {"inverted", Wiring::Inverted, 0xAAAA, 0xD555, 0x55, 0xAA, 0x5F, 0xFF},
};

TEST(AtiRomWindow, ImageRoundTripThroughEachWiring) {
    for (const auto& c : kImageCases) {
        SCOPED_TRACE(c.what);
        const auto file = scratchFile(std::string(c.what) + ".rom");
        auto image = windowPattern(128 * 1024);
        image[0x1234] = 0xFF;  // room to program
        writeFile(file, image);
        Board board(c.wiring, 128 * 1024, false, file);
        for (uint32_t offset = 0; offset < image.size(); ++offset)
            ASSERT_EQ(board.chip->read(kRom, offset, 1), image[offset]) << std::hex << offset;
        EXPECT_EQ(board.chip->windowImage(), image);

        board.enableRomWrites();
        board.chip->write(kRom, c.first, 1, c.aa);
        board.chip->write(kRom, c.second, 1, c.x55);
        board.chip->write(kRom, c.first, 1, c.xA0);
        board.chip->write(kRom, 0x1234, 1, 0x5A ^ c.dataMask);
        EXPECT_EQ(board.chip->read(kRom, 0x1234, 1), 0x5Au);

        board.chip->saveImage();
        image[0x1234] = 0x5A;
        EXPECT_EQ(readFile(file), image);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    }
}

TEST(AtiRomWindow, MissingImageIsAnErasedPartAndIsCreatedOnSave) {
    const auto file = scratchFile("new.rom");
    Board board(Wiring::Remapped, 64 * 1024, false, file);
    EXPECT_EQ(board.chip->read(kRom, 0x8000, 4), 0xFFFFFFFFu);
    board.chip->saveImage();
    EXPECT_EQ(readFile(file), std::vector<uint8_t>(64 * 1024, 0xFF));
}

TEST(AtiRomWindow, FailedSaveIsReportedNotThrown) {
    const auto file = scratchFile("x").parent_path() / "no such folder" / "card.rom";
    Board board(Wiring::Normal, 64 * 1024, false, file);
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(board.chip->saveImage());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("card.rom"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

}  // namespace
}  // namespace sim
