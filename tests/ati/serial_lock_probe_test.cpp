// The serial lock probe: a part with its write enable off drops the test's
// writes (locked); one that takes them is not locked and gets its content
// back; the test covers the lengths the chip allows.
#include <algorithm>

#include "ati/commands/serial_lock_probe.h"
#include "tests/ati/serial_card.h"

namespace serial_test {
namespace {

class SerialLockProbe : public SerialCardTest {
protected:
    int probe(uint16_t asicIndex = 0) {
        testing::internal::CaptureStdout();
        int result = probeSerialLock(kBus, kDevfn, asicIndex);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // Bytes the probe read from the part (READ frames).
    uint64_t bytesRead() {
        uint64_t total = 0;
        forEachCommandFrame([&total](const sim::SerialFrame& f) {
            if (f.opcode == 0x03) total += f.count;
        });
        return total;
    }

    void expectLeftAsFound() {
        EXPECT_EQ(AccessContext.activeMode, 0u);
        EXPECT_EQ(controlRegister() & 0x000002FFu, 0u);  // idle mode, no burst
        EXPECT_EQ(instructionRegister(), 0u);
    }

    std::string printed;
};

struct LockedCase {
    const char* part;
    unsigned romType;
    uint16_t device;
    uint32_t burst;       // 128: the SPI lock test, 256: the native one
    uint32_t testLength;  // window bytes the test writes
};

const LockedCase kLockedCases[] = {
    {"AT25F512", 9, 0x5159, 128, 0x20000},    // a 64 KB part is tested over the whole window
    {"M25P05", 12, 0x5159, 128, 0x20000},
    {"AT25F512", 9, 0x4C57, 128, 0xFC00},     // HDCP chip: the top 1 KB of the part stays out
    {"AT25F1024", 5, 0x5157, 128, 0x1FC00},
    {"Pm25LV010", 15, 0x5159, 256, 0x20000},  // Pm25LV: the controller's own protocol
    {"Pm25LV512", 10, 0x4C57, 256, 0xFC00},
    {"SST25VF512", 7, 0x5159, 256, 0x20000},
};

class SerialLockedPart : public SerialLockProbe, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(SerialLockedPart, DropsEveryBurstOfTheTestAndIsReportedLocked) {
    const LockedCase& c = GetParam();
    std::vector<uint8_t> original = biosPattern(0x20000, 7);
    bootCard({.part = c.part, .romType = c.romType, .image = original, .device = c.device}, false);
    original.resize(atiChip().part()->contents().size());

    EXPECT_EQ(probe(), 1);

    EXPECT_EQ(printed, "");
    std::vector<std::pair<uint32_t, uint32_t>> bursts = programFrames();
    ASSERT_EQ(bursts.size(), c.testLength / c.burst);
    uint32_t partMask = uint32_t(original.size()) - 1;
    for (uint32_t n = 0; n < bursts.size(); ++n)
        ASSERT_EQ(bursts[n], std::make_pair((n * c.burst) & partMask, c.burst)) << n;
    EXPECT_EQ(rom(), original);
    // Read for the set-up's look at byte 0, the copy and the comparison only:
    // every byte read is a frame on the serial bus, and a part found
    // unchanged needs no restore.
    EXPECT_EQ(bytesRead(), 1 + 0x20000u + c.testLength);
    EXPECT_FALSE(atiChip().romWritePassThrough());
    expectLeftAsFound();
}

INSTANTIATE_TEST_SUITE_P(Parts, SerialLockedPart, ::testing::ValuesIn(kLockedCases));

TEST_F(SerialLockProbe, APartWithItsLatchSetFailsAtOnceWithNothingWritten) {
    std::vector<uint8_t> original = biosPattern(0x10000);
    bootCard({.part = "AT25F512", .romType = 9, .image = original, .faults = "wel_stuck = true\n"},
             false);
    EXPECT_EQ(probe(), 0);
    EXPECT_TRUE(programFrames().empty());
    EXPECT_EQ(rom(), original);
    expectLeftAsFound();
}

TEST_F(SerialLockProbe, APartThatTakesTheWritesIsNotLockedAndGetsItsContentBack) {
    std::vector<uint8_t> original = biosPattern(0x10000, 2);
    bootCard({.part = "Pm25LV512", .romType = 10, .image = original,
              .faults = "unprotected_writes = true\n"}, false);

    EXPECT_EQ(probe(), 0);

    EXPECT_EQ(printed, "");
    EXPECT_EQ(rom(), original);
    const sim::FlashLog& log = atiChip().part()->accessLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const sim::FlashEvent& e) {
        return e.action == sim::FlashAction::ChipErase && e.outcome == sim::FlashOutcome::Done;
    }));
    expectLeftAsFound();
}

TEST_F(SerialLockProbe, ARestoreThatCannotBringTheContentBackIsReported) {
    // Identified as type 13: programmed in the controller's protocol, which
    // does not erase, so the bits the test cleared stay cleared.
    bootCard({.part = "Pm25LV512", .romType = 10, .image = biosPattern(0x10000),
              .atiExtra = "id = [0x9D, 0x11]\n", .faults = "unprotected_writes = true\n"}, false);
    EXPECT_EQ(probe(), 0);
    EXPECT_EQ(printed, "Error: write error at 0\n");
    expectLeftAsFound();
}

TEST_F(SerialLockProbe, ACardStrappedForAParallelRomIsNotTested) {
    bootCard({.part = "AT25F512", .romType = 4, .image = biosPattern(0x10000)}, false);
    EXPECT_EQ(probe(), 0);
    EXPECT_TRUE(programFrames().empty());
    expectLeftAsFound();
}

TEST_F(SerialLockProbe, AFailedSetUpIsPrintedAndCountsAsNotLocked) {
    bootCard({.part = "AT25F512", .romType = 9, .image = biosPattern(0x10000)}, false);
    // A presence test that the straps (E4h bits 20..23 = 9) do not pass.
    atiConfig.asics[0].detectReg = 0xE4;
    atiConfig.asics[0].detectMask = 0x00F00000;
    atiConfig.asics[0].detectValue = 0x00100000;
    EXPECT_EQ(probe(), 0);
    EXPECT_EQ(printed, "Flash not detected.\n");
    EXPECT_TRUE(programFrames().empty());
    EXPECT_EQ(AccessContext.activeMode, 0u);
}

TEST_F(SerialLockProbe, AnAdapterWithoutASerialDefinitionIsNotTested) {
    bootCard({.part = "AT25F512", .romType = 9, .image = biosPattern(0x10000)}, false);
    EXPECT_EQ(probe(atiConfig.asicCount), 0);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(frames().empty());
}

TEST_F(SerialLockProbe, TracesTheChipAndTheTestLength) {
    bootCard({.part = "AT25F512", .romType = 9, .image = biosPattern(0x10000), .device = 0x4C57},
             false);
    runOptions.debugTrace = true;
    EXPECT_EQ(probe(), 1);
    EXPECT_NE(printed.find("4C57, (major: 0, minor: 0), prvid = 00\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("romsize: 0x10000 len: 0xfc00\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace serial_test
