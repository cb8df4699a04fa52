// The NVIDIA chip's register window: NV_PMC_ENABLE, straps, the PROM pin
// switch, the ROM window and the bit-banged serial lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/chips/nv_chip.h"
#include "tests/sim/devices/ati_nv_fake_parts.h"
#include "tests/sim/devices/nv_serial_lines.h"
#include "tests/support/byte_buffers.h"

namespace sim {
namespace {

using testing::FakeParallelFlash;
using testing::FakeSpiFlash;

// Drives NvChip through its register window with fake parts fitted, so a test can see both what
// software reads and what reached the part. A test first calls fitParallel or fitSerial, then
// usually writes 0 to kPins, because the pins power up disabled and neither the window nor the
// serial lines reach the part before that. Serial tests go on with spiBegin, frames and spiEnd
// from NvSerialLines. The raw part pointers serve for inspection, while the chip is handed
// ownership of the part.
constexpr uint32_t kPmc = 0x200, kPins = 0x1850, kStraps = 0x101000, kWindow = 0x300000;

// Mixes both address bytes into the value, so neighbouring bytes differ and so do equal offsets in
// neighbouring 256-byte pages. Offset 10h gives 10h ^ 00h ^ 5Ah = 4Ah, and 1234h gives 34h ^ 12h ^
// 5Ah = 7Ch. The pattern starts over after 64 KB, so it cannot tell a larger part's halves apart.
std::vector<uint8_t> partPattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i ^ (i >> 8) ^ 0x5A);
    return bytes;
}

// The friend declaration lets the serial line helpers of the base reach the protected register
// access below.
class NvChipTest : public ::testing::Test, public testing::NvSerialLines<NvChipTest> {
    friend class testing::NvSerialLines<NvChipTest>;

protected:
    // Leaves config.serial as given, so a test can set the serial strap and still have a parallel
    // part. Calling it again builds a new chip in its power-up state and replaces the old one, so
    // pointers from an earlier fit must not be used afterwards.
    void fitParallel(size_t size = 64 * 1024, NvChipConfig config = {}) {
        auto fake = std::make_unique<FakeParallelFlash>(size, 0xBF, 0x5D);
        fake->contents() = partPattern(size);
        // Taken before the move, which leaves fake empty.
        parallel = fake.get();
        chip = std::make_unique<NvChip>(config, std::move(fake));
    }
    // Forces the serial strap on whatever the caller passed. The part runs on the fixture's clock,
    // so a test ends a program by advancing that clock.
    void fitSerial(NvChipConfig config = {}) {
        config.serial = true;
        auto fake = std::make_unique<FakeSpiFlash>(clock, 64 * 1024, 0x1F, 0x60);
        fake->contents() = partPattern(64 * 1024);
        serial = fake.get();
        chip = std::make_unique<NvChip>(config, std::move(fake));
    }

    uint32_t reg(uint32_t offset) { return chip->read(0, offset, 4); }
    void setReg(uint32_t offset, uint32_t value) { chip->write(0, offset, 4, value); }
    uint8_t romByte(uint32_t n) { return static_cast<uint8_t>(chip->read(0, kWindow + n, 1)); }

    // A command inside a serial phase the test opened itself.
    std::vector<uint8_t> command(const std::vector<uint8_t>& out, int responseBytes) { return frame(out, responseBytes); }

    // Declared before the chip, so it is destroyed after it and outlives the serial part that was
    // built on it.
    VirtualClock clock;
    // Borrowed pointers: null until the matching fit call, and not cleared when the other kind of
    // part is fitted.
    FakeParallelFlash* parallel = nullptr;
    FakeSpiFlash* serial = nullptr;
    std::unique_ptr<NvChip> chip;
};

TEST_F(NvChipTest, OneRegisterWindow) {
    fitParallel();
    EXPECT_EQ(chip->barShape(0).kind, BarShape::Memory);
    EXPECT_EQ(chip->barShape(0).size, 32u << 20);
    for (int unused : {1, 2, 3, 4, 5})
        EXPECT_EQ(chip->barShape(unused).kind, BarShape::Unused);
    EXPECT_EQ(chip->romSize(), 0u);
    setReg(0x680000, 0xCAFEF00D);  // any other register is storage
    EXPECT_EQ(reg(0x680000), 0xCAFEF00Du);
    // Registers are little-endian to narrow reads: offset 2 of CAFEF00Dh holds the upper half,
    // CAFEh.
    EXPECT_EQ(chip->read(0, 0x680002, 2), 0xCAFEu);
}

TEST_F(NvChipTest, PmcEnableFrameBufferBitFollowsPfbAtPowerUp) {
    for (bool pfb : {true, false}) {
        NvChipConfig config;
        config.pfb = pfb;
        fitParallel(64 * 1024, config);
        EXPECT_EQ(reg(kPmc), pfb ? 0x00100000u : 0u);
        // 13h has bit 20 clear, so reading it back shows that the power-up bit is not forced once
        // software has written the register.
        setReg(kPmc, 0x13);
        EXPECT_EQ(reg(kPmc), 0x13u) << "storage after power-up";
    }
}

TEST_F(NvChipTest, SerialStrapIsReadOnly) {
    for (bool serialStrap : {false, true}) {
        NvChipConfig config;
        config.serial = serialStrap;
        fitParallel(64 * 1024, config);
        const uint32_t strap = serialStrap ? 0x40000000u : 0u;
        EXPECT_EQ(reg(kStraps), strap);
        setReg(kStraps, 0xFFFFFFFF);
        // Bit 30 keeps the strap while the other 31 bits take the write: FFFFFFFFh reads back as
        // BFFFFFFFh without the strap and as FFFFFFFFh with it.
        EXPECT_EQ(reg(kStraps), 0xBFFFFFFFu | strap);
        setReg(kStraps, 0);
        EXPECT_EQ(reg(kStraps), strap);
    }
}

// Bit 29 is the board's other serial ROM strap: storage that powers up as
// the board sets it, beside the read-only bit 30.
TEST_F(NvChipTest, OtherStrapsPowerUpAsTheBoardSetsThem) {
    NvChipConfig config;
    config.straps = 0x20000005;
    fitParallel(64 * 1024, config);
    EXPECT_EQ(reg(kStraps), 0x20000005u);
    config.serial = true;
    fitParallel(64 * 1024, config);
    // 20000005h from the board with bit 30 added by the serial strap gives 60000005h.
    EXPECT_EQ(reg(kStraps), 0x60000005u);
}

TEST_F(NvChipTest, PromPinsGateTheWindow) {
    fitParallel();
    EXPECT_EQ(reg(kPins), 1u) << "pins power up disabled";
    EXPECT_EQ(romByte(0x10), 0xFFu);
    EXPECT_EQ(chip->read(0, kWindow, 4), 0xFFFFFFFFu);
    // The log of the fake part shows whether a cycle got through, which reading the window could
    // not tell while the pins are off.
    chip->write(0, kWindow + 0x5555, 1, 0xAA);
    EXPECT_TRUE(parallel->writes.empty()) << "no writes through disabled pins";

    setReg(kPins, 0);
    EXPECT_EQ(reg(kPins), 0u);
    EXPECT_EQ(romByte(0x10), partPattern(64 * 1024)[0x10]);
    setReg(kPins, 1);
    EXPECT_EQ(reg(kPins), 1u);
    EXPECT_EQ(romByte(0x10), 0xFFu);
}

// The switch ignores the 0 written to it, so reads and writes must behave as they do with the pins
// disabled.
TEST_F(NvChipTest, StuckPinsReadOneAndNeverEnable) {
    NvChipConfig config;
    config.flash.pinsStuck = true;
    fitParallel(64 * 1024, config);
    setReg(kPins, 0);
    EXPECT_EQ(reg(kPins), 1u);
    EXPECT_EQ(romByte(0x10), 0xFFu);
    chip->write(0, kWindow + 0x5555, 1, 0xAA);
    EXPECT_TRUE(parallel->writes.empty());
}

TEST_F(NvChipTest, ParallelPartThroughTheWindow) {
    fitParallel();
    setReg(kPins, 0);
    chip->write(0, kWindow + 0x5555, 1, 0xAA);
    chip->write(0, kWindow + 0x2AAA, 1, 0x55);
    chip->write(0, kWindow + 0x5555, 1, 0x90);
    EXPECT_EQ(romByte(0), 0xBFu);
    EXPECT_EQ(romByte(1), 0x5Du);
    EXPECT_EQ((parallel->writes.front()), (FakeParallelFlash::Cycle{0x5555, 0xAA}));
    // Leaves ID mode, without which the reads below would not show the array.
    chip->write(0, kWindow + 0x5555, 1, 0xF0);
    // A 64 KB part repeats through the window.
    const auto image = partPattern(64 * 1024);
    EXPECT_EQ(romByte(0x1234), image[0x1234]);
    // The part sees only its own 16 address bits: 11234h becomes 1234h.
    EXPECT_EQ(romByte(0x11234), image[0x1234]);
    // A two-byte window read puts the byte at the lower offset in the low half.
    EXPECT_EQ(chip->read(0, kWindow + 0x100, 2), image[0x100] | (image[0x101] << 8));
}

TEST_F(NvChipTest, BitBangedIdRead) {
    fitSerial();
    setReg(kPins, 0);
    spiBegin();
    // 15h ends in a 1 bit, which is why the part sees FFh twice while its two answer bytes are
    // clocked out.
    EXPECT_EQ(command({0x15}, 2), (std::vector<uint8_t>{0x1F, 0x60}));
    spiEnd();
    ASSERT_EQ(serial->frames.size(), 1u);
    // Reading leaves bit 3 as the opcode's last bit left it: the part clocks in 1s.
    EXPECT_EQ(serial->frames[0], (std::vector<uint8_t>{0x15, 0xFF, 0xFF}));
}

TEST_F(NvChipTest, BitsReachThePartMsbFirstOnRisingEdges) {
    fitSerial();
    setReg(kPins, 0);
    spiBegin();
    command({0xA5, 0x3C}, 0);
    // Clocking with CS# high, or while the lines are not driven, reaches nothing.
    clockPulse();
    spiEnd();
    clockPulse();
    EXPECT_EQ(serial->frames, (std::vector<std::vector<uint8_t>>{{0xA5, 0x3C}}));
    EXPECT_EQ(serial->bytesClockedIn, 2);
}

TEST_F(NvChipTest, DataInIsReadOnlyAndOtherBitsAreStorage) {
    fitSerial();
    setReg(kPins, 0);
    spiBegin();
    EXPECT_EQ(reg(kLines) & kDataIn, kDataIn) << "deselected: the line floats high";
    // Asks for bit 8 set and data-in cleared. Only the first takes, since data-in shows the line
    // and nobody pulls it low yet.
    lines(0x100, kDataIn);
    EXPECT_EQ(reg(kLines) & (0x100 | kDataIn), 0x100u | kDataIn);
    select();
    sendByte(0x05);  // status 0: the part drives 0
    lines(kDataIn, 0);
    EXPECT_EQ(reg(kLines) & kDataIn, 0u) << "a written 1 does not show";
    EXPECT_EQ(readByte(), 0x00);
    deselect();
    spiEnd();
    // Bit 8 has survived the whole frame, so the line helpers keep the bits they do not own.
    // Data-out is still 1 from the last bit of opcode 05h, data-in floats high again, and the
    // drive bit is gone.
    EXPECT_EQ(reg(kLines), 0x100u | kCsHigh | kDataOut | kDataIn);
}

TEST_F(NvChipTest, LinesReachThePartOnlyWithPinsEnabled) {
    fitSerial();
    spiBegin();
    command({0x06}, 0);
    spiEnd();
    EXPECT_TRUE(serial->frames.empty()) << "pins disabled";

    setReg(kPins, 0);
    spiBegin();
    select();
    sendByte(0x06);
    // The frame is still open here, with CS# low and no deselect().
    setReg(kPins, 1);  // taking the pins away ends the frame
    EXPECT_FALSE(serial->selected());
    EXPECT_EQ(serial->frames, (std::vector<std::vector<uint8_t>>{{0x06}}));
}

TEST_F(NvChipTest, DroppingTheDriveBitEndsTheFrame) {
    fitSerial();
    setReg(kPins, 0);
    spiBegin();
    select();
    sendByte(0x06);
    // CS# was never raised by software, so the part must see it go high because the lines are no
    // longer driven.
    spiEnd();
    EXPECT_FALSE(serial->selected());
    EXPECT_EQ(serial->status() & 0x02, 0x02) << "WREN completed at CS# high";
}

TEST_F(NvChipTest, ProgramThroughTheLinesAndReadTheWindowBack) {
    fitSerial();
    setReg(kPins, 0);
    spiBegin();
    // The program below is taken only after a write enable.
    command({0x06}, 0);
    // Address 300010h is offset 10h of this 64 KB part, and the data bytes 00h and 01h go to 10h
    // and 11h.
    command({0x02, 0x30, 0x00, 0x10, 0x00, 0x01}, 0);
    EXPECT_EQ(command({0x05}, 1)[0] & 0x01, 0x01) << "busy with the program";
    clock.advanceNs(FakeSpiFlash::kProgramNs);
    EXPECT_EQ(command({0x05}, 1)[0] & 0x01, 0x00);
    EXPECT_EQ(romByte(0x10), 0xFFu) << "the window waits while software holds the lines";
    spiEnd();
    // The chip's own READ frames, with the part's address bits only.
    serial->frames.clear();
    EXPECT_EQ(romByte(0x10), 0x00u);
    // Programming only clears bits: offset 11h held 4Bh, and 4Bh AND 01h leaves 01h. With 00h at
    // offset 10h the two bytes read as 0100h.
    EXPECT_EQ(chip->read(0, kWindow + 0x10, 2), uint32_t(partPattern(64 * 1024)[0x11] & 0x01) << 8);
    EXPECT_EQ(serial->frames.front(), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x10, 0x00}));
    chip->write(0, kWindow + 0x20, 1, 0x00);
    // Two frames for the two reads above, so the two-byte read took a single frame and the write
    // added none.
    EXPECT_EQ(serial->frames.size(), 2u) << "window writes do not reach a serial part";
}

TEST_F(NvChipTest, ImageFileRoundTrip) {
    // The process ID keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("nv_chip_image_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "nv.rom";
    const auto image = partPattern(40000);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the chip loads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    NvChipConfig config;
    config.flash.image = file;
    auto fake = std::make_unique<FakeParallelFlash>(64 * 1024, 0xBF, 0x5D);
    auto* part = fake.get();
    NvChip nv(config, std::move(fake));
    nv.write(0, kPins, 4, 0);
    EXPECT_EQ(nv.read(0, kWindow + 39999, 1), image[39999]);
    EXPECT_EQ(nv.read(0, kWindow + 40000, 1), 0xFFu) << "a short file reads as FFh beyond its end";
    // Changed behind the chip's back, past the end of the 40000-byte file, so the saved file must
    // come from the part's contents and have its full size.
    part->contents()[50000] = 0x12;
    nv.saveImage();

    const std::vector<uint8_t> saved = testbytes::readBytes(file);
    // Stops the test here on a short file, because the checks below index up to 60000.
    ASSERT_EQ(saved.size(), 64u * 1024);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), saved.begin()));
    EXPECT_EQ(saved[50000], 0x12);
    EXPECT_EQ(saved[60000], 0xFF);
    std::filesystem::remove_all(dir);
}

// What a busy wait may rewrite between its polls without ending the wait.
TEST_F(NvChipTest, WritesThatChangeNothing) {
    struct Case {
        const char* what;
        uint32_t offset;
        int bytes;
        uint32_t value;
        bool changes;
    };
    // The four writes' worth of state set here is what every row below is compared with.
    // writeChanges only asks and does not perform the write, so the rows do not affect each other.
    fitSerial();
    setReg(kPins, 0);
    setReg(kPmc, 0x00100013);
    setReg(kLines, kDrive | kCsHigh);
    // The byte row works on offset 2 of 00100013h, which is 10h. The last row's offset, 32 MB, is
    // the first one past the register window.
    const Case cases[] = {
        {"NV_PMC_ENABLE as it is", kPmc, 4, 0x00100013, false},
        {"one byte of it as it is", kPmc + 2, 1, 0x10, false},
        {"a bit of it", kPmc, 4, 0x00100012, true},
        {"the pins as they are", kPins, 4, 0, false},
        {"the pins off", kPins, 4, 1, true},
        {"the lines as they are", kLines, 4, kDrive | kCsHigh, false},
        {"the same with the read-only data bit", kLines, 4, kDrive | kCsHigh | kDataIn, false},
        {"a clock edge", kLines, 4, kDrive | kCsHigh | kSck, true},
        {"an unwritten register with 0", 0x680000, 4, 0, false},
        {"the window of a serial part", kWindow + 0x10, 1, 0x00, false},
        {"outside the register window", 32u << 20, 4, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chip->writeChanges(0, c.offset, c.bytes, c.value), c.changes) << c.what;

    fitParallel();
    EXPECT_FALSE(chip->writeChanges(0, kWindow + 0x5555, 1, 0xAA)) << "pins disabled: the cycle reaches nothing";
    setReg(kPins, 0);
    // A command cycle counts as a change even though the array stays as it is, since it moves the
    // part's command sequence on.
    EXPECT_TRUE(chip->writeChanges(0, kWindow + 0x5555, 1, 0xAA)) << "a bus cycle of the parallel part";
}

TEST(NvChipNone, NoPartReadsAllOnes) {
    VirtualClock clock;
    auto chip = makeNvChip(NvChipConfig{}, clock, [] {});
    // Enables the pins, so the all-ones below come from the missing part and not from the switch.
    chip->write(0, kPins, 4, 0);
    EXPECT_EQ(chip->read(0, kWindow, 4), 0xFFFFFFFFu);
    using Lines = testing::NvSerialLines<NvChipTest>;
    EXPECT_EQ(chip->read(0, Lines::kLines, 4) & Lines::kDataIn, Lines::kDataIn);
    EXPECT_EQ(chip->nextEventNs(), kNever);
}

}  // namespace
}  // namespace sim
