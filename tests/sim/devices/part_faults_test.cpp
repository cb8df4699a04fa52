// The faults a card's flash part can be given, on each family: stuck bytes,
// erases that never end, a part busy for ever, writes ignored, write
// protection that does not hold, a stuck write enable latch, and the count
// of bus writes the machine uses for a power cut.
#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/devices/part_test_support.h"

namespace sim::testing::part_faults_test {

// How to program one byte, erase the chip and ask "busy?" on one family.
struct Family {
    const char* part;
    // Sends the command and returns without moving the clock, so the byte is not stored until the
    // caller advances time.
    std::function<void(FlashPart&, uint32_t, uint8_t)> program;
    std::function<void(FlashPart&)> eraseChip;
    std::function<bool(FlashPart&)> busy;
};

// The reference casts throw std::bad_cast when a family is paired with the wrong kind of part, so
// a bad table entry fails at once.
ParallelFlash& bus(FlashPart& p) { return dynamic_cast<ParallelFlash&>(p); }
SpiFlash& spi(FlashPart& p) { return dynamic_cast<SpiFlash&>(p); }

// Busy is found by reading address 0 twice: status bits toggle between reads while an operation
// runs, so unequal values mean busy, and a finished part gives the same array byte twice.
const Family kJedec{
    "SST39VF010", [](FlashPart& p, uint32_t a, uint8_t v) { programByte(bus(p), a, v); },
    [](FlashPart& p) { chipErase(bus(p)); },
    [](FlashPart& p) { return bus(p).read(0) != bus(p).read(0); }};
const Family kPage{
    "SST29EE010",
    [](FlashPart& p, uint32_t a, uint8_t v) {
        programByte(bus(p), a, v);  // AA/55/A0 and a one-byte page load
        bus(p).read(a);             // the read closes the load
    },
    [](FlashPart& p) { chipErase(bus(p)); },
    [](FlashPart& p) { return bus(p).read(0) != bus(p).read(0); }};
// The erase opcode is a parameter because C7h and 62h belong to different instruction sets. The
// lambda captures it by value, since it runs long after this function has returned.
Family spiFamily(const char* name, uint8_t eraseOpcode) {
    return {name,
            [](FlashPart& p, uint32_t a, uint8_t v) {
                writeEnable(spi(p));
                frame(spi(p), withAddress(0x02, a, {v}));
            },
            [eraseOpcode](FlashPart& p) {
                writeEnable(spi(p));
                frame(spi(p), {eraseOpcode});
            },
            [](FlashPart& p) { return (readStatus(spi(p)) & 1) != 0; }};
}

std::vector<Family> families() {
    return {kJedec, kPage, spiFamily("M25P05", 0xC7), spiFamily("AT25F1024", 0x62)};
}

// Each test holds its part in a local, which is destroyed before the fixture's clock that the part
// runs on.
class FaultTest : public ::testing::TestWithParam<Family> {
protected:
    std::unique_ptr<FlashPart> make(const FlashFaults& faults) {
        // Page-write parts protected as they power up; serial parts unprotected.
        bool pageWrite = std::string(GetParam().part) == kPage.part;
        // The names are compared as std::string because comparing two const char* would compare
        // addresses, not text.
        return makeFlashPart(GetParam().part, clock, withFaults(faults, pageWrite));
    }
    // Sixty simulated seconds in one step, so an operation still busy afterwards is hung, not
    // slow.
    void waitLong() { clock.advanceNs(60'000 * kMs); }

    VirtualClock clock;
};

// The baseline for the fault tests: with no fault set, the same helpers do start, finish and
// store, so a different result below comes from the fault.
TEST_P(FaultTest, HealthyPartProgramsAndErases) {
    const Family& f = GetParam();
    auto part = make({});
    f.program(*part, 0x100, 0x00);
    EXPECT_TRUE(f.busy(*part));
    waitLong();
    EXPECT_EQ(part->contents()[0x100], 0x00);
    f.eraseChip(*part);
    EXPECT_TRUE(f.busy(*part));
    waitLong();
    EXPECT_FALSE(f.busy(*part));
    EXPECT_EQ(part->contents()[0x100], 0xFF);
}

TEST_P(FaultTest, StuckAddressKeepsItsValue) {
    const Family& f = GetParam();
    FlashFaults faults;
    faults.stuck = {0x1234};
    auto part = make(faults);
    part->contents()[0x1234] = 0x5A;
    // The neighbour is the control: it must erase to FF, which shows that the erase ran and spared
    // just the stuck byte.
    part->contents()[0x1235] = 0x5A;
    f.eraseChip(*part);
    waitLong();
    EXPECT_EQ(part->contents()[0x1234], 0x5A);
    EXPECT_EQ(part->contents()[0x1235], 0xFF);
    // Programming can clear bits, so 00 over 5A would give 00 on a healthy byte.
    f.program(*part, 0x1234, 0x00);
    waitLong();
    EXPECT_EQ(part->contents()[0x1234], 0x5A);
}

TEST_P(FaultTest, EraseThatHangsStaysBusyForEver) {
    const Family& f = GetParam();
    FlashFaults faults;
    faults.eraseHangs = true;
    auto part = make(faults);
    f.program(*part, 0x10, 0x00);
    waitLong();
    EXPECT_FALSE(f.busy(*part)) << "programs still complete";
    f.eraseChip(*part);
    waitLong();
    EXPECT_TRUE(f.busy(*part));
    // A hung erase has no completion scheduled, so there is no event to advance the clock to.
    EXPECT_EQ(part->nextEventNs(), kNever);
}

TEST_P(FaultTest, BusyFromPowerUpForEver) {
    const Family& f = GetParam();
    FlashFaults faults;
    faults.busy = true;
    auto part = make(faults);
    EXPECT_TRUE(f.busy(*part));
    f.program(*part, 0x10, 0x00);
    waitLong();
    EXPECT_TRUE(f.busy(*part));
    EXPECT_EQ(part->contents()[0x10], 0xFF);
    EXPECT_EQ(part->nextEventNs(), kNever);
}

TEST_P(FaultTest, IgnoredWritesChangeNothingAndNeedNoWait) {
    const Family& f = GetParam();
    FlashFaults faults;
    faults.ignoreWrites = true;
    auto part = make(faults);
    // Each address starts at the value that would reveal a change: 0x20 holds 00, which an erase
    // would turn to FF, and 0x10 holds FF, which the program would turn to 00.
    part->contents()[0x20] = 0x00;
    f.program(*part, 0x10, 0x00);
    EXPECT_FALSE(f.busy(*part));
    f.eraseChip(*part);
    EXPECT_FALSE(f.busy(*part));
    EXPECT_EQ(part->contents()[0x10], 0xFF);
    EXPECT_EQ(part->contents()[0x20], 0x00);
    EXPECT_GE(countEvents(*part, FlashAction::ChipErase, FlashOutcome::IgnoredByFault), 1u);
}

TEST_P(FaultTest, EveryBusWriteIsCounted) {
    const Family& f = GetParam();
    int writes = 0;
    FlashSetup setup;
    setup.protectedAtPowerUp = true;
    // The callback holds a reference to the counter, which is declared before the part and so
    // outlives it.
    setup.onBusWrite = [&] { ++writes; };
    auto part = makeFlashPart(f.part, clock, setup);
    f.program(*part, 0x10, 0x00);
    bool serial = dynamic_cast<SpiFlash*>(part.get()) != nullptr;
    // Parallel: AA, 55, A0, data. Serial: WREN, then 02h + address + data.
    EXPECT_EQ(writes, serial ? 1 + 5 : 4);
}

INSTANTIATE_TEST_SUITE_P(Families, FaultTest, ::testing::ValuesIn(families()),
                         [](const auto& info) { return std::string(info.param.part); });

// ---- unprotected writes and a stuck write enable latch --------------------------

TEST(UnprotectedWrites, JedecPlainWriteProgramsWithItsBusyTime) {
    VirtualClock clock;
    FlashFaults faults;
    faults.unprotectedWrites = true;
    auto part = makeParallel("AT49F010", clock, withFaults(faults));
    part->contents()[0x40] = 0xF0;
    part->write(0x40, 0x3C);
    EXPECT_NE(part->read(0x40), part->read(0x40)) << "busy: toggling";
    clock.advanceNs(30 * kUs);
    // Old and new data combine as F0 & 3C = 30.
    EXPECT_EQ(part->read(0x40), 0x30);
    // Command sequences still work.
    EXPECT_EQ(readId(*part), 0x171F);
}

TEST(UnprotectedWrites, PageWritePartLoadsAsIfUnprotected) {
    VirtualClock clock;
    FlashFaults faults;
    faults.unprotectedWrites = true;
    // The second argument powers the part up protected, so these plain writes land because of the
    // fault and not because protection was off.
    auto part = makeParallel("AT29C512", clock, withFaults(faults, true));
    part->write(0x200, 0x12);
    part->write(0x201, 0x34);
    // No read ends the page load here, so it has to close through elapsed time before the program
    // can finish.
    clock.advanceNs(1 * kMs);
    clock.advanceNs(10 * kMs);
    EXPECT_EQ(part->read(0x200), 0x12);
    EXPECT_EQ(part->read(0x201), 0x34);
}

TEST(UnprotectedWrites, SerialPartProgramsWithoutWriteEnable) {
    VirtualClock clock;
    FlashFaults faults;
    faults.unprotectedWrites = true;
    auto part = makeSpi("Pm25LV512", clock, withFaults(faults));
    frame(*part, withAddress(0x02, 0x80, {0x00, 0x01}));
    // Bit 0 is busy and bit 1 is the write enable latch, so 01 means the program started with the
    // latch clear.
    EXPECT_EQ(readStatus(*part), 0x01);
    clock.advanceNs(10 * kMs);
    EXPECT_EQ(readBytes(*part, 0x80, 2), (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ(readStatus(*part), 0x00);
}

TEST(WelStuck, LatchReadsSetFromPowerUpAndNeverClears) {
    VirtualClock clock;
    FlashFaults faults;
    faults.welStuck = true;
    auto part = makeSpi("M25P10", clock, withFaults(faults));
    EXPECT_EQ(readStatus(*part), 0x02);
    frame(*part, {0x04});
    EXPECT_EQ(readStatus(*part), 0x02);
    frame(*part, withAddress(0x02, 0x10, {0x00}));  // no WREN needed now
    clock.advanceNs(10 * kMs);
    EXPECT_EQ(readStatus(*part), 0x02) << "not cleared by the end of the program";
    EXPECT_EQ(readBytes(*part, 0x10, 1)[0], 0x00);
    // WRSR is also accepted without a WREN, and the final status is the written 0C with the stuck
    // latch bit 02 added, 0E.
    frame(*part, {0x01, 0x0C});
    clock.advanceNs(10 * kMs);
    EXPECT_EQ(readStatus(*part), 0x0E) << "nor by the end of WRSR";
}

}  // namespace sim::testing::part_faults_test
