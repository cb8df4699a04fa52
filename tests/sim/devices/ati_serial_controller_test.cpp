// The ATI chip's serial ROM controller, driven through the register aperture
// and the ROM window; the frames it sends are checked in its log and in what
// the part received.
#include <gtest/gtest.h>

#include <functional>

#include "sim/chips/ati_chip.h"
#include "tests/sim/devices/ati_chip_ranges.h"
#include "tests/sim/devices/ati_nv_fake_parts.h"

namespace sim {
namespace {

using testing::FakeSpiFlash;
using testing::kRegs;
using testing::kRom;
// The low bits pick the command mode and the top byte keeps the prescaler at its power-up value.
// For the bursts, bits 16 to 23 hold the length less one: FFh gathers 256 bytes, 7Fh gathers 128.
constexpr uint32_t kIdle = 0x09000000, kWriteEnable = 0x09000001, kWriteDisable = 0x09000002,
                   kWriteStatus = 0x09000008, kReadStatus = 0x09000010, kBurst256 = 0x09FF0200,
                   kBurst128 = 0x097F0200;

// Builds an expected log entry. Fields left at zero matter too: a one-byte command must be logged
// with no address, count or data.
SerialFrame serialFrame(uint8_t opcode, uint32_t address = 0, uint32_t count = 0, uint8_t firstData = 0) {
    return {.opcode = opcode, .address = address, .count = count, .firstData = firstData};
}

// Fits a 64 KB SPI part behind the chip and drives it as software would, through registers 1C0h
// and 1C4h and the ROM window. The chip owns the part; the raw pointer is kept so tests can look
// at the part's side, and it is valid only while the chip lives.
class AtiSerialController : public ::testing::Test {
protected:
    AtiSerialController() {
        AtiChipConfig config;
        config.romType = 9;
        config.flash.part = "fake";
        auto fake = std::make_unique<FakeSpiFlash>(clock, 64 * 1024);
        part = fake.get();
        uint8_t* bytes = part->contents().data();
        // Each byte is its address's low byte XOR its high byte, so a read shows which address
        // reached the part: 1234h holds 34h ^ 12h = 26h.
        for (size_t i = 0, size = part->contents().size(); i < size; ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
        chip = std::make_unique<AtiChip>(config, clock, std::move(fake));
        // Window writes reach the controller only with this pass-through bit set, so it is turned
        // on for every test.
        chip->write(kRegs, 0x30, 1, 0x80);
    }

    void control(uint32_t value) { chip->write(kRegs, 0x1C0, 4, value); }
    // The override opcode sits in bits 16 to 23 of 1C4h; zero there means no override, and the
    // controller uses its default opcode for the mode.
    void instruction(uint8_t opcode) { chip->write(kRegs, 0x1C4, 4, uint32_t{opcode} << 16); }
    void windowWrite(uint32_t offset, uint8_t value) { chip->write(kRom, offset, 1, value); }
    uint32_t windowRead(uint32_t offset, int bytes = 1) { return chip->read(kRom, offset, bytes); }
    // Reads bits 8 to 15 of the control register. Bit 0 of the result is the controller shifting,
    // bit 4 the part being busy. Looking at the flags can itself send a status poll, which then
    // appears in the frame log.
    uint32_t busyFlags() { return chip->read(kRegs, 0x1C1, 1); }
    SerialRomController& controller() { return chip->controller(); }

    // The frames sent for the software's commands, without the controller's
    // own status polls behind busy flag bit 4.
    std::vector<SerialFrame> commands() const {
        std::vector<SerialFrame> out;
        for (const auto& f : chip->controller().frames())
            if (!f.statusPoll)
                out.push_back(f);
        return out;
    }
    // Software's "wait idle": poll 1C1h AND 11h, each access costing bus time.
    void waitIdle() {
        // The loop gives up after 25 ms of virtual time instead of hanging. A 50 us program takes
        // about 200 polls.
        for (int i = 0; i < 100000 && (busyFlags() & 0x11) != 0; ++i)
            clock.advanceNs(250);
        // A fatal assertion returns only from this helper; the calling test records the failure
        // but carries on.
        ASSERT_EQ(busyFlags() & 0x11, 0u);
    }
    // The part's write enable latch set through an overridden write enable,
    // which leaves the controller's own latch alone.
    void partWriteEnable() {
        control(kWriteEnable);
        instruction(0x06);
        windowWrite(0, 0);
        // The override has to be cleared again, or the next command in a mode that honours it
        // would go out as 06h.
        instruction(0x00);
        waitIdle();
    }

    // The clock comes first so that it outlives the chip and the part, which holds a reference to
    // it.
    VirtualClock clock;
    FakeSpiFlash* part;
    std::unique_ptr<AtiChip> chip;
};

TEST_F(AtiSerialController, IdleReadsAreReadFrames) {
    EXPECT_EQ(windowRead(0x1234), 0x26u);
    EXPECT_EQ(windowRead(0x10, 4), 0x13121110u);
    EXPECT_EQ(windowRead(0x11234), 0x26u) << "a 64 KB part repeats in the window";
    // The third frame carries 1234h, not 11234h: the address is wrapped to the part's size before
    // it is logged.
    EXPECT_EQ(commands(), (std::vector{serialFrame(0x03, 0x1234, 1), serialFrame(0x03, 0x10, 4), serialFrame(0x03, 0x1234, 1)}));
    // Opcode, three address bytes with the highest first, then one filler byte that clocks the
    // answer out.
    EXPECT_EQ(part->frames[0], (std::vector<uint8_t>{0x03, 0x00, 0x12, 0x34, 0x00}));
    // The read waits for its five bytes to shift: 2 us each time, 3.2 us for four.
    EXPECT_EQ(clock.nowNs(), 2000u + 3200u + 2000u);
}

TEST_F(AtiSerialController, PrescalerZeroStopsTheController) {
    control(0x00000000);
    // The array holds 10h at this address, so FFh cannot have come from the part.
    EXPECT_EQ(windowRead(0x10), 0xFFu);
    EXPECT_EQ(windowRead(0x10, 4), 0xFFFFFFFFu);
    windowWrite(0x10, 0x00);
    control(0x00000001);
    windowWrite(0, 0);
    // The full log is checked here rather than commands(), so not even a status poll may have been
    // sent.
    EXPECT_TRUE(controller().frames().empty());
    control(0x08000000);  // any non-zero prescaler runs it
    EXPECT_EQ(windowRead(0x10), 0x10u);
}

TEST_F(AtiSerialController, WindowWritesNeedTheRomWritePassThrough) {
    // Undoes the fixture's pass-through setting. Both kinds of window write are then tried, a mode
    // 01h command and an idle-mode program.
    chip->write(kRegs, 0x30, 1, 0x00);
    control(kWriteEnable);
    windowWrite(0, 0);
    control(kIdle);
    windowWrite(0x20, 0x00);
    EXPECT_TRUE(controller().frames().empty());
}

// Modes 01h and 02h: a write to window byte 0 sends one opcode; only the
// default write enable sets the controller's latch, every mode 02h command
// clears it.
struct OneByteCase {
    const char* what;
    bool latchBefore;
    uint32_t control;
    // Zero selects the default opcode, 06h in mode 01h and 04h in mode 02h.
    uint8_t override;
    uint8_t opcode;
    bool latchAfter;
};
// The first two rows send the same 06h yet leave different latches, which shows that the latch
// follows the absence of an override and not the opcode on the bus.
const OneByteCase kOneByteCases[] = {
    {"write enable", false, kWriteEnable, 0x00, 0x06, true},
    {"overridden write enable", false, kWriteEnable, 0x06, 0x06, false},
    {"override keeps a set latch", true, kWriteEnable, 0x50, 0x50, true},
    {"erase opcode", false, kWriteEnable, 0xC7, 0xC7, false},
    {"write disable", true, kWriteDisable, 0x00, 0x04, false},
    {"overridden write disable", true, kWriteDisable, 0x04, 0x04, false},
    {"any mode 02h command", true, kWriteDisable, 0x62, 0x62, false},
};

TEST_F(AtiSerialController, OneByteCommandsAndTheLatch) {
    for (const auto& c : kOneByteCases) {
        SCOPED_TRACE(c.what);
        if (c.latchBefore) {
            // The latch is brought to its starting state with real default commands, so the
            // override must be zero at this point; each pass ends up clearing it for the next one.
            control(kWriteEnable);
            windowWrite(0, 0);
        } else {
            control(kWriteDisable);
            windowWrite(0, 0);
        }
        waitIdle();
        ASSERT_EQ(controller().writeEnableLatch(), c.latchBefore);
        // Drops the frames of the set-up, so that the log holds just the command under test.
        controller().clearFrames();

        control(c.control);
        instruction(c.override);
        windowWrite(1, 0);  // only byte 0 starts a command
        windowWrite(0, 0);
        instruction(0);
        EXPECT_EQ(commands(), std::vector{serialFrame(c.opcode)});
        EXPECT_EQ(part->frames.back(), std::vector<uint8_t>{c.opcode});
        EXPECT_EQ(controller().writeEnableLatch(), c.latchAfter);
        // A one-byte command shows only the shifting flag, for its 0.4 us.
        EXPECT_EQ(busyFlags(), 0x01u);
        clock.advanceNs(400);
        EXPECT_EQ(busyFlags(), 0x00u);
    }
}

TEST_F(AtiSerialController, WriteStatusSendsTheByteWrittenToByteZero) {
    partWriteEnable();
    controller().clearFrames();
    control(kWriteStatus);
    windowWrite(3, 0x0C);  // not byte 0: nothing
    windowWrite(0, 0x0C);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x01, 0, 1, 0x0C)});
    EXPECT_EQ(busyFlags(), 0x11u) << "shifting, then the part's status write";
    waitIdle();
    // The wait has to come first, because status() adds the busy bit while the write runs. The
    // part's status write also clears WEL, which leaves exactly 0Ch.
    EXPECT_EQ(part->status(), 0x0Cu);

    partWriteEnable();
    controller().clearFrames();
    control(kWriteStatus);
    // An override replaces 01h but the data byte still follows. The fake part does not act on 81h,
    // so only the frame is checked.
    instruction(0x81);
    windowWrite(0, 0x00);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x81, 0, 1, 0x00)});
}

// Mode 10h without an override answers in the controller's layout: bit 7 the
// part's busy bit, bit 4 the controller's latch or the part's WEL. With an
// override the part's own bytes come back.
TEST_F(AtiSerialController, ReadStatusLayouts) {
    // The default write enable sets both latches: the controller's own, and WEL in the part that
    // receives the 06h.
    const auto controllerWriteEnable = [&] { control(kWriteEnable); windowWrite(0, 0); waitIdle(); };
    // Sends 04h as an override in mode 01h, because any mode 02h command would clear the
    // controller's latch as well.
    const auto partWriteDisable = [&] {
        control(kWriteEnable);
        instruction(0x04);
        windowWrite(0, 0);
        instruction(0x00);
        waitIdle();
    };
    // The 2000 ns are the five bytes of the program frame at 400 ns each. Shifting is then over,
    // while the part's 50 us program still has most of its time to run.
    const auto startProgram = [&] { control(kIdle); windowWrite(0x4000, 0x00); clock.advanceNs(2000); };
    struct Step { const char* what; std::function<void()> setUp; bool busy; uint8_t native, raw; };
    // In the raw column WEL is gone once a program has started, since the part clears it then. So
    // "latch while busy" reads 90h in the controller's layout, busy plus the controller's latch,
    // but just 01h from the part.
    const Step steps[] = {
        {"nothing set", [] {}, false, 0x00, 0x00},
        {"both latches", controllerWriteEnable, false, 0x10, 0x02},
        {"controller latch only", [&] { controllerWriteEnable(); partWriteDisable(); }, false, 0x10, 0x00},
        {"part WEL only", [&] { partWriteEnable(); }, false, 0x10, 0x02},
        {"part busy programming", [&] { partWriteEnable(); startProgram(); }, true, 0x80, 0x01},
        {"latch while busy", [&] { controllerWriteEnable(); startProgram(); }, true, 0x90, 0x01},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Lets a program started by the previous step finish. A busy part ignores the write
        // disable that follows, and its WEL would leak into this step.
        clock.advanceNs(FakeSpiFlash::kProgramNs);
        control(kWriteDisable);
        windowWrite(0, 0);
        waitIdle();
        s.setUp();
        ASSERT_EQ(part->busy(), s.busy);
        control(kReadStatus);
        EXPECT_EQ(windowRead(0), s.native);
        instruction(0x05);
        EXPECT_EQ(windowRead(0), s.raw);
        // Without this the next step's reset would send 05h instead of 04h and leave WEL set in
        // the part.
        instruction(0x00);
    }
}

TEST_F(AtiSerialController, ReadStatusFramesAndIgnoredWrites) {
    part->setStatus(0x0C);
    control(kReadStatus);
    instruction(0x05);
    // The window offset picks the response byte: offset 2 clocks three bytes and returns the last,
    // hence the count of 3 in the log.
    EXPECT_EQ(windowRead(2), 0x0Cu) << "every response byte of RDSR is the status";
    instruction(0x15);
    EXPECT_EQ(windowRead(0), 0x1Fu);
    EXPECT_EQ(windowRead(1), 0x60u);
    // The byte at the lower offset becomes the low byte: 1Fh, then 60h, gives 601Fh. This read and
    // the single read at offset 1 both need two response bytes, so they log the same frame.
    EXPECT_EQ(windowRead(0, 2), 0x601Fu);
    windowWrite(0, 0x00);  // ignored in mode 10h
    EXPECT_EQ(commands(), (std::vector{serialFrame(0x05, 0, 3), serialFrame(0x15, 0, 1), serialFrame(0x15, 0, 2),
                                       serialFrame(0x15, 0, 2)}));
}

TEST_F(AtiSerialController, IdleWriteIsAProgramWithoutWriteEnable) {
    control(kIdle);
    windowWrite(0x0300, 0x00);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x02, 0x0300, 1, 0x00)});
    waitIdle();
    // 03h is the fill value, 00h ^ 03h, so the array is untouched although the frame was sent.
    EXPECT_EQ(part->contents()[0x0300], 0x03u) << "the part ignores a program without WEL";

    partWriteEnable();
    controller().clearFrames();
    control(kIdle);
    windowWrite(0x0300, 0x00);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x02, 0x0300, 1, 0x00)});
    waitIdle();
    EXPECT_EQ(part->contents()[0x0300], 0x00u);
}

TEST_F(AtiSerialController, BusyFlagsFollowShiftingAndThePart) {
    partWriteEnable();
    control(kIdle);
    // Taken before the write, since the shifting and programming times below are both measured
    // from it.
    const uint64_t start = clock.nowNs();
    windowWrite(0x0500, 0x00);
    EXPECT_EQ(busyFlags(), 0x11u);
    EXPECT_EQ(chip->nextEventNs(), start + 5 * 400) << "the end of shifting";
    clock.advanceTo(start + 5 * 400);
    EXPECT_EQ(busyFlags(), 0x10u) << "shifted; the part is programming";
    // The checks stay 1 us to either side of the end of the 50 us program, so they do not depend
    // on the exact moment it finishes.
    clock.advanceTo(start + FakeSpiFlash::kProgramNs - 1000);
    EXPECT_EQ(busyFlags(), 0x10u);
    clock.advanceTo(start + FakeSpiFlash::kProgramNs + 1000);
    EXPECT_EQ(busyFlags(), 0x00u);
    EXPECT_EQ(busyFlags(), 0x00u);
    // Bit 4 comes from polling the part's status.
    const auto& frames = controller().frames();
    // Read from the full log, because commands() leaves the polls out.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames.back().statusPoll);
    EXPECT_EQ(frames.back().opcode, 0x05);
}

TEST_F(AtiSerialController, BusyFlagsAreReadOnly) {
    // 13h has bits 0, 1 and 4 set. Bits 0 and 4 are the flags and ignore the write, so only bit 1
    // stays, which is bit 9 of the whole register.
    chip->write(kRegs, 0x1C1, 1, 0x13);
    EXPECT_EQ(busyFlags(), 0x02u) << "bit 9 of the control register is storage";
    EXPECT_EQ(chip->read(kRegs, 0x1C0, 4), 0x09000200u);
}

TEST_F(AtiSerialController, BurstWithoutLatchSendsOnlyThePageProgram) {
    // Sets WEL in the part but not the controller's latch, so the burst is accepted although the
    // controller adds no write enable of its own.
    partWriteEnable();
    controller().clearFrames();
    control(kBurst128);
    for (uint32_t i = 0; i < 127; ++i)
        windowWrite(0x0100 + i, static_cast<uint8_t>(i));
    EXPECT_TRUE(commands().empty()) << "gathering";
    // The 128th byte completes the burst and sends it as a single frame with the address of the
    // first byte.
    windowWrite(0x017F, 0x7F);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x02, 0x0100, 128, 0x00)});
    waitIdle();
    // Programming can only clear bits: the old byte is i ^ 1 and the new one is i, so the result
    // is i with bit 0 cleared. For i = 5 that is 4 & 5 = 4.
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(part->contents()[0x0100 + i], (i ^ 1) & i) << i;
}

TEST_F(AtiSerialController, BurstsAfterTheControllersWriteEnableEachGetOne) {
    // With the controller's latch set, each burst is preceded by a 06h of its own. The second
    // burst depends on that, because the part drops WEL when the first program starts.
    control(kWriteEnable);
    windowWrite(0, 0);
    waitIdle();
    controller().clearFrames();
    for (uint32_t base : {0x0000u, 0x0100u}) {
        control(kBurst256);
        for (uint32_t i = 0; i < 256; ++i)
            windowWrite(base + i, 0x00);
        // The part ignores commands while it programs, so the next burst may begin only once this
        // one is done.
        waitIdle();
    }
    EXPECT_EQ(commands(), (std::vector{serialFrame(0x06), serialFrame(0x02, 0x0000, 256, 0x00), serialFrame(0x06),
                                       serialFrame(0x02, 0x0100, 256, 0x00)}));
    for (uint32_t i = 0; i < 0x200; ++i)
        ASSERT_EQ(part->contents()[i], 0x00u) << i;
    EXPECT_TRUE(controller().writeEnableLatch()) << "programs do not clear the latch";
}

TEST_F(AtiSerialController, NoCommandIsDroppedWhileShifting) {
    control(kWriteEnable);
    windowWrite(0, 0);
    waitIdle();
    controller().clearFrames();
    control(kBurst256);
    const uint64_t start = clock.nowNs();
    for (uint32_t i = 0; i < 256; ++i)
        windowWrite(i, 0x00);
    // WREN plus PP with address and 256 bytes are still shifting.
    const uint64_t shiftEnd = start + (1 + 4 + 256) * 400;
    // Only the shifting bit is looked at, since the part may be reporting busy in bit 4 at the
    // same time.
    EXPECT_EQ(busyFlags() & 0x01, 0x01u);
    control(kWriteDisable);
    windowWrite(0, 0);
    // The test itself never advances the clock here. The 261 bytes take 104.4 us, and that time
    // passes inside the accesses, which stall until the shifter is free.
    EXPECT_GE(clock.nowNs(), shiftEnd) << "the write waited for the frame in flight";
    EXPECT_EQ(commands(), (std::vector{serialFrame(0x06), serialFrame(0x02, 0, 256, 0x00), serialFrame(0x04)}));
    EXPECT_FALSE(controller().writeEnableLatch());
}

TEST_F(AtiSerialController, OverrideLeavesIdleAndBurstOpcodesAlone) {
    control(kWriteEnable);
    windowWrite(0, 0);
    waitIdle();
    controller().clearFrames();
    // Set only after the latch: with an override in place, the mode 01h command would send ABh and
    // leave the latch clear.
    instruction(0xAB);
    control(kIdle);
    windowRead(0x40);
    windowWrite(0x41, 0x00);
    waitIdle();
    control(kBurst128);
    for (uint32_t i = 0; i < 128; ++i)
        windowWrite(0x80 + i, 0xFF);
    // The single-byte program at 41h gets no 06h even with the latch set; the write enable is
    // added for the burst alone.
    EXPECT_EQ(commands(), (std::vector{serialFrame(0x03, 0x40, 1), serialFrame(0x02, 0x41, 1, 0x00), serialFrame(0x06),
                                       serialFrame(0x02, 0x80, 128, 0xFF)}));
    EXPECT_EQ(chip->read(kRegs, 0x1C4, 4), 0x00AB0000u);
}

TEST_F(AtiSerialController, NewSetUpAbandonsAPartlyGatheredBurst) {
    control(kBurst128);
    for (uint32_t i = 0; i < 10; ++i)
        windowWrite(i, 0x00);
    // Writing the control register discards the ten gathered bytes. If they were kept, the next
    // burst would fill up after 118 more bytes and start with stale data.
    control(kIdle);
    EXPECT_TRUE(commands().empty());
    control(kBurst128);
    for (uint32_t i = 0; i < 128; ++i)
        windowWrite(0x200 + i, 0x00);
    EXPECT_EQ(commands(), std::vector{serialFrame(0x02, 0x200, 128, 0x00)});
}

}  // namespace
}  // namespace sim
