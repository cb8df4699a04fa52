// The SST serial parts' own ways: SST25VF512's power-up protection, EWSR,
// byte program and auto-increment program; and the SST45LF010 frames a
// known flashing procedure sends (that model is unverified).
#include <gtest/gtest.h>

#include "tests/sim/devices/part_test_support.h"
#include "tests/support/byte_buffers.h"

namespace sim::testing::part_sst_serial_test {

// Sends chip-select frames to two simulated SST serial parts and checks the status register, the
// array and the event log. In the first fixture the blocks start protected, so a test clears the
// protection, sets WEL and only then programs or erases. Time is virtual: an accepted command
// stays busy until the test advances the clock. The second fixture's part reports readiness
// through a 9Fh stream.
constexpr uint8_t kBusy = 0x01, kWel = 0x02, kBp = 0x0C, kAai = 0x40;

class Sst25vfTest : public ::testing::Test {
protected:
    VirtualClock clock;
    // SST25VF512 powers up protected (the catalogue's default for it).
    std::unique_ptr<SpiFlash> part = makeSpi("SST25VF512", clock, protection(true));

    // 50h opens the status register for one frame only, so the 01h frame has to follow directly.
    // WEL is clear afterwards, and a program still needs writeEnable.
    void unprotect() {
        frame(*part, {0x50});
        frame(*part, {0x01, 0x00});
    }
    // Returns after the program time has passed, so the next frame finds the part idle; a test
    // that wants the busy state calls frame itself.
    void aai(std::vector<uint8_t> bytes) {
        frame(*part, bytes);
        clock.advanceNs(14 * kUs);
    }
};

TEST_F(Sst25vfTest, PowersUpWithAllBlocksProtected) {
    EXPECT_EQ(readStatus(*part), kBp);
    writeEnable(*part);
    frame(*part, {0x60});
    EXPECT_EQ(readStatus(*part), kBp | kWel) << "chip erase refused while BP is set";
    writeEnable(*part);
    frame(*part, withAddress(0x02, 0x0000, {0x00}));
    EXPECT_EQ(part->contents()[0], 0xFF);
}

TEST_F(Sst25vfTest, EwsrOpensWriteStatusForTheNextFrameOnly) {
    frame(*part, {0x01, 0x00});
    EXPECT_EQ(readStatus(*part), kBp) << "WRSR without WEL or EWSR";
    frame(*part, {0x50});
    readStatus(*part);  // any frame in between closes it again
    frame(*part, {0x01, 0x00});
    EXPECT_EQ(readStatus(*part), kBp);
    unprotect();
    EXPECT_EQ(readStatus(*part), 0x00);
    // WREN, EWSR, WRSR works too, and ends with WEL clear.
    writeEnable(*part);
    frame(*part, {0x50});
    // 84h is bits 7 and 2, so only one of the two bits in kBp is set; with WEL left on, the status
    // would read 86h.
    frame(*part, {0x01, 0x84});
    EXPECT_EQ(readStatus(*part), 0x84) << "BP0 and BPL set, WEL cleared";
}

TEST_F(Sst25vfTest, ByteProgramNeedsWriteEnableEveryTime) {
    unprotect();
    writeEnable(*part);
    frame(*part, withAddress(0x02, 0x100, {0x12}));
    EXPECT_EQ(readStatus(*part), kBusy | kWel);
    clock.advanceNs(14 * kUs);
    EXPECT_EQ(readStatus(*part), 0x00);
    // No write enable this time: WEL went clear when the first program ended, so the byte at 0x101
    // stays FFh.
    frame(*part, withAddress(0x02, 0x101, {0x34}));
    clock.advanceNs(14 * kUs);
    EXPECT_EQ(readBytes(*part, 0x100, 2), (std::vector<uint8_t>{0x12, 0xFF}));
}

TEST_F(Sst25vfTest, AutoIncrementProgram) {
    unprotect();
    writeEnable(*part);
    aai(withAddress(0xAF, 0x300010, {0x01}));  // upper address bits not decoded
    EXPECT_EQ(readStatus(*part), kAai | kWel);
    // Inside the mode a frame carries only opcode and data, and the part counts the address: 01h
    // went to 0x10, 02h goes to 0x11. The 99h frame does not move the count, so 03h later lands at
    // 0x12.
    frame(*part, {0xAF, 0x02});
    EXPECT_EQ(readStatus(*part), kAai | kWel | kBusy);
    frame(*part, {0xAF, 0x99});  // while busy: ignored
    clock.advanceNs(14 * kUs);
    // Only AFh, RDSR and WRDI are taken in the mode.
    EXPECT_EQ(readBytes(*part, 0x10, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    writeEnable(*part);
    frame(*part, withAddress(0x02, 0x500, {0x00}));
    EXPECT_EQ(countEvents(*part, FlashAction::Program, FlashOutcome::IgnoredInMode), 1u);
    aai({0xAF, 0x03});
    frame(*part, {0x04});
    EXPECT_EQ(readStatus(*part), 0x00) << "WRDI ends the mode and clears WEL";
    EXPECT_EQ(readBytes(*part, 0x10, 4), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0xFF}));
    EXPECT_EQ(readBytes(*part, 0x500, 1)[0], 0xFF);
}

TEST_F(Sst25vfTest, AutoIncrementEndsAtTheTopOfTheArray) {
    unprotect();
    writeEnable(*part);
    // Starts one below the last byte: 11h goes to 0xFFFE and 22h to 0xFFFF, after which the mode
    // and WEL end without WRDI.
    aai(withAddress(0xAF, 0xFFFE, {0x11}));
    aai({0xAF, 0x22});
    EXPECT_EQ(readStatus(*part), 0x00);
    aai({0xAF, 0x33});  // no longer in the mode: a short AAI frame is ignored
    EXPECT_EQ(readBytes(*part, 0xFFFE, 3), (std::vector<uint8_t>{0x11, 0x22, 0xFF}));
}

TEST_F(Sst25vfTest, AutoIncrementNeedsWriteEnableAndUnprotectedBlocks) {
    // Both conditions fail here and the log names the missing write enable, so that check comes
    // before the one for protection.
    aai(withAddress(0xAF, 0x0, {0x00}));
    EXPECT_EQ(countEvents(*part, FlashAction::Program, FlashOutcome::IgnoredNotWriteEnabled), 1u);
    writeEnable(*part);
    aai(withAddress(0xAF, 0x0, {0x00}));
    EXPECT_EQ(countEvents(*part, FlashAction::Program, FlashOutcome::IgnoredProtected), 1u);
    EXPECT_EQ(readStatus(*part), kBp | kWel);
    EXPECT_EQ(part->contents()[0], 0xFF);
}

TEST_F(Sst25vfTest, EraseUnits) {
    unprotect();
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    writeEnable(*part);
    frame(*part, withAddress(0x20, 0x1234));  // 4K sector
    EXPECT_EQ(part->nextEventNs(), 18 * kMs);
    clock.advanceNs(18 * kMs);
    writeEnable(*part);
    frame(*part, withAddress(0x52, 0x8000));  // 32K block
    clock.advanceNs(18 * kMs);
    const auto& bytes = part->contents();
    EXPECT_EQ(testbytes::countByte(std::span(bytes).first(0x8000), 0xFF), 0x1000);
    EXPECT_EQ(bytes[0x1000], 0xFF);
    EXPECT_EQ(bytes[0x2000], 0x00);
    EXPECT_EQ(testbytes::countByte(std::span(bytes).subspan(0x8000), 0xFF), 0x8000);
}

// ---- SST45LF010 -------------------------------------------------------------

class Sst45lfTest : public ::testing::Test {
protected:
    VirtualClock clock;
    std::unique_ptr<SpiFlash> part = makeSpi("SST45LF010", clock);

    // Reads the ready stream (9Fh) until bit 0 = 1, as the procedure does;
    // returns the time it took.
    uint64_t waitReadyStream() {
        uint64_t start = clock.nowNs();
        part->select();
        part->transfer(0x9F);
        // The part stays selected while the clock moves, so each byte shows the current state. The
        // result is a multiple of 30 us: an erase of exactly 20 ms is seen after 667 steps, at
        // 20.01 ms.
        while ((part->transfer(0x00) & 1) == 0)
            clock.advanceNs(30 * kUs);
        part->deselect();
        return clock.nowNs() - start;
    }
};

TEST_F(Sst45lfTest, IdIsReadOneBitLateThroughTheBitBangedLines) {
    auto b12 = bitFrame(*part, {0x90, 0, 0, 0}, 2);
    auto b34 = bitFrame(*part, {0x90, 0, 0, 1}, 2);
    // The first sampled bit is stale, so the ID's upper seven bits sit in byte 0 and its last bit
    // tops byte 1. For BFh, byte 0 ends in 1011111 and byte 1 starts with 1; the cast drops the
    // stale bit.
    EXPECT_EQ(uint8_t(b12[0] << 1 | b12[1] >> 7), 0xBF);
    EXPECT_EQ(uint8_t(b34[0] << 1 | b34[1] >> 7), 0x42);
}

TEST_F(Sst45lfTest, ChipEraseFrameAfterWriteEnable) {
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    frame(*part, {0x60, 0, 0, 0, 0xD0, 0x00});
    EXPECT_EQ(part->contents()[0], 0x00) << "no write enable";
    frame(*part, {0x06});
    frame(*part, {0x60, 0, 0, 0, 0x00, 0x00});
    EXPECT_EQ(part->contents()[0], 0x00) << "no D0h confirm";
    frame(*part, {0x06});
    frame(*part, {0x60, 0, 0, 0, 0xD0, 0x00});
    uint64_t took = waitReadyStream();
    EXPECT_GE(took, 20 * kMs);
    EXPECT_LT(took, 21 * kMs);
    EXPECT_EQ(testbytes::countByte(part->contents(), 0xFF), 0x20000);
}

TEST_F(Sst45lfTest, ByteProgramFrameNeedsNoWriteEnable) {
    // The array has 0x20000 bytes, so 0x312345 keeps its low 17 bits and becomes 0x12345.
    frame(*part, {0x10, 0x31, 0x23, 0x45, 0x5A, 0x00});
    EXPECT_EQ(frame(*part, {0x9F}, 1)[0] & 1, 0) << "busy";
    clock.advanceNs(14 * kUs);
    EXPECT_EQ(frame(*part, {0x9F}, 1)[0] & 1, 1) << "ready";
    EXPECT_EQ(part->contents()[0x12345], 0x5A);
    frame(*part, {0x10, 0x01, 0x23, 0x45, 0x0F, 0x00});
    clock.advanceNs(14 * kUs);
    EXPECT_EQ(frame(*part, {0xFF, 0x01, 0x23, 0x45}, 1)[0], 0x0A) << "program ANDs; READ is FFh";
    EXPECT_EQ(frame(*part, {0x03, 0x01, 0x23, 0x45}, 1)[0], 0x0A);
}

}  // namespace sim::testing::part_sst_serial_test
