// The faults of machine.toml's [card.fault] on NVIDIA boards: each reaches the
// part behind the ROM window or the bit-banged lines as it would on any
// board, with stuck offsets taken as the window shows them (a part smaller
// than the window repeats, so a mirrored offset names the same byte).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/sim/devices/nv_card.h"

namespace sim {
namespace {

using testing::NvCard;

// Sets one fault in a card's configuration, fits a real catalogue part and checks what software
// then sees. cardWith applies the fault before the card is built, and the tests talk to the result
// through NvCard: jedec and writeRom for parallel parts, command for serial ones. Nothing waits in
// real time; each access moves the card's clock a little and the tests advance it past erase and
// program times. Most faults are tried on both kinds of part, as the two take different paths to
// the array.
NvCard cardWith(const char* part, bool serial, const std::function<void(CardFlashConfig&)>& fault) {
    NvChipConfig config = NvCard::configFor(part, serial);
    fault(config.flash);
    // NvCard has no copy or move, and its chip's callback holds the card's address. Returning the
    // temporary builds it straight in the caller's variable; a named local would not compile.
    return NvCard(config);
}

// Four bus writes: AAh, 55h, A0h and the data byte. The catalogue test holds byte programs to 100
// us, so 1 ms is ample.
void programWindowByte(NvCard& card, uint32_t n, uint8_t value) {
    card.jedec({0xA0});
    card.writeRom(n, value);
    card.clock.advanceNs(1 * kMs);
}

// The 24-bit address is 30h followed by the low 16 bits of n, so 1200h goes out as 30 12 00 and
// offsets above FFFFh are cut off.
void pageProgram(NvCard& card, uint32_t n, std::vector<uint8_t> data) {
    card.command({0x06});
    std::vector<uint8_t> frame = {0x02, 0x30, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    frame.insert(frame.end(), data.begin(), data.end());
    card.command(frame);
    card.waitReady(1 * NvCard::kSecond);
}

TEST(NvFaults, StuckOffsetsAsTheWindowShowsThem) {
    // 11234h is 1234h of a 64 KB part seen through the 1 MB window.
    for (uint32_t stuck : {0x1234u, 0x11234u}) {
        SCOPED_TRACE(stuck);
        auto parallel = cardWith("SST39VF512", false, [&](CardFlashConfig& f) { f.stuck = {stuck}; });
        programWindowByte(parallel, 0x1234, 0x00);
        // The neighbour shows that programming works and only the stuck byte refuses it.
        programWindowByte(parallel, 0x1235, 0x00);
        EXPECT_EQ(parallel.rom(0x1234), 0xFF);
        EXPECT_EQ(parallel.rom(0x1235), 0x00);

        auto serial = cardWith("M25P05", true, [&](CardFlashConfig& f) { f.stuck = {stuck}; });
        // 128 bytes from 1200h reach 127Fh, so the stuck byte lies inside the page.
        pageProgram(serial, 0x1200, std::vector<uint8_t>(128, 0x00));
        EXPECT_EQ(serial.rom(0x1234), 0xFF);
        EXPECT_EQ(serial.rom(0x1233), 0x00);
    }
}

TEST(NvFaults, AHangingEraseStaysBusy) {
    auto parallel = cardWith("SST39SF010", false, [](CardFlashConfig& f) { f.eraseHangs = true; });
    // jedec puts AAh and 55h before each byte, which makes the six cycles of a chip erase.
    parallel.jedec({0x80, 0x10});
    parallel.clock.advanceNs(60 * NvCard::kSecond);
    // Two reads in a row are needed, as the toggle shows only between them.
    const uint8_t first = parallel.rom(0x100), second = parallel.rom(0x100);
    EXPECT_EQ(first & 0x80, 0x00) << "DQ7 0: still erasing";
    EXPECT_NE(first & 0x40, second & 0x40) << "DQ6 toggles";

    auto serial = cardWith("AT25F1024", true, [](CardFlashConfig& f) { f.eraseHangs = true; });
    serial.command({0x06});
    serial.command({0x62});
    // Polling every 100 ms keeps 60 simulated seconds to some 600 polls; ~0 is waitReady's answer
    // for a part that never got ready.
    EXPECT_EQ(serial.waitReady(60 * NvCard::kSecond, 100 * kMs), ~uint64_t{0});
}

TEST(NvFaults, BusyFromPowerUpAnswersOnlyStatus) {
    auto parallel = cardWith("SST39VF010", false, [](CardFlashConfig& f) { f.busy = true; });
    parallel.jedec({0x90});
    const uint8_t maker = parallel.rom(0), again = parallel.rom(0);
    // The ID command was not taken, so offset 0 shows changing status bits instead of BFh.
    EXPECT_NE(maker, 0xBF) << "status, not the ID";
    EXPECT_NE(maker & 0x40, again & 0x40);

    auto serial = cardWith("Pm25LV512", true, [](CardFlashConfig& f) { f.busy = true; });
    EXPECT_EQ(serial.command({0xAB, 0, 0, 0}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(serial.status() & 0x01, 0x01);
}

TEST(NvFaults, IgnoredWritesChangeNothing) {
    auto parallel = cardWith("AT49F512", false, [](CardFlashConfig& f) { f.ignoreWrites = true; });
    // Put straight into the array: on a blank part an erase that did run would go unnoticed.
    parallel.contents()[0x20] = 0x5A;
    parallel.jedec({0x80, 0x10});
    parallel.clock.advanceNs(10 * NvCard::kSecond);
    programWindowByte(parallel, 0x21, 0x00);
    EXPECT_EQ(parallel.rom(0x20), 0x5A);
    EXPECT_EQ(parallel.rom(0x21), 0xFF);

    auto page = cardWith("AT29C512", false, [](CardFlashConfig& f) { f.ignoreWrites = true; });
    page.jedec({0xA0});
    for (uint32_t i = 0; i < 128; ++i) page.writeRom(0x80 + i, 0x00);
    page.clock.advanceNs(20 * kMs);
    EXPECT_EQ(page.rom(0x80), 0xFF);

    auto serial = cardWith("SST25VF512", true, [](CardFlashConfig& f) { f.ignoreWrites = true; });
    // This part powers up protected. Clearing its status register first, as a real program would,
    // means that an FFh at the end is not just what normal protection would give.
    serial.command({0x50});
    serial.command({0x01, 0x00});
    serial.command({0x06});
    serial.command({0xAF, 0x30, 0x00, 0x00, 0x00});
    serial.clock.advanceNs(1 * kMs);
    EXPECT_EQ(serial.rom(0), 0xFF);
}

TEST(NvFaults, UnprotectedWritesTakeProgramsWithoutTheirCycles) {
    auto parallel = cardWith("SST39VF010", false, [](CardFlashConfig& f) { f.unprotectedWrites = true; });
    // F0h and 3Ch each have a bit the other lacks, so the result 30h differs from both the old and
    // the new value.
    parallel.contents()[0x40] = 0xF0;
    parallel.writeRom(0x40, 0x3C);  // a plain write programs, old AND new
    parallel.clock.advanceNs(1 * kMs);
    EXPECT_EQ(parallel.rom(0x40), 0x30);

    auto serial = cardWith("M25P10", true, [](CardFlashConfig& f) { f.unprotectedWrites = true; });
    serial.command({0x02, 0x30, 0x00, 0x40, 0x12});  // no WREN before it
    serial.waitReady(1 * NvCard::kSecond);
    EXPECT_EQ(serial.rom(0x40), 0x12);
}

TEST(NvFaults, AStuckWriteEnableLatchNeverClears) {
    auto serial = cardWith("AT25F512", true, [](CardFlashConfig& f) { f.welStuck = true; });
    EXPECT_EQ(serial.status() & 0x02, 0x02) << "set from power-up";
    serial.command({0x04});
    EXPECT_EQ(serial.status() & 0x02, 0x02) << "WRDI does not clear it";
    serial.command({0x02, 0x30, 0x00, 0x00, 0x00});
    serial.waitReady(1 * NvCard::kSecond);
    // Also shows that the program really ran, which the last check on the latch depends on.
    EXPECT_EQ(serial.rom(0), 0x00) << "a program without WREN is taken";
    EXPECT_EQ(serial.status() & 0x02, 0x02) << "nor does the end of a program";
}

TEST(NvFaults, StuckPinsKeepThePartOffTheBus) {
    for (bool serialBoard : {false, true}) {
        SCOPED_TRACE(serialBoard ? "serial" : "parallel");
        auto card = cardWith(serialBoard ? "M25P05" : "SST39VF512", serialBoard,
                             [](CardFlashConfig& f) { f.pinsStuck = true; });
        // A 00h in the array makes sure that the FFh read below comes from the floating bus.
        card.contents()[0] = 0x00;
        EXPECT_EQ(card.reg(NvCard::kPins), 1u) << "the switch reads back 1";
        EXPECT_EQ(card.rom(0), 0xFF);
        // Both kinds of traffic are sent to both boards, and none of it may be counted.
        card.jedec({0x90});
        EXPECT_EQ(card.command({0xAB, 0, 0, 0}, 1), (std::vector<uint8_t>{0xFF}));
        EXPECT_EQ(card.busWrites, 0) << "nothing reached the part";
    }
}

// power_cut counts the bus writes that reach the part: every command cycle
// and data byte through the window, every byte clocked in over the lines.
TEST(NvFaults, BusWritesCountedForAPowerCut) {
    NvCard parallel("SST39VF512", false);
    programWindowByte(parallel, 0x10, 0x00);
    EXPECT_EQ(parallel.busWrites, 4);
    parallel.setReg(NvCard::kPins, 1);
    parallel.writeRom(0x10, 0x00);
    EXPECT_EQ(parallel.busWrites, 4) << "not through disabled pins";

    NvCard serial("M25P05", true);
    serial.command({0x06});
    // Sent with command and not pageProgram, whose status polls would each add two bus writes to
    // the count.
    serial.command({0x02, 0x30, 0x00, 0x00, 0x11, 0x22});
    EXPECT_EQ(serial.busWrites, 1 + 6);
    serial.writeRom(0x10, 0x00);
    EXPECT_EQ(serial.busWrites, 7) << "window writes do not reach a serial part";
    serial.command({0x05}, 1);
    // The opcode and the one answer byte add 2 to the 7 before.
    EXPECT_EQ(serial.busWrites, 9) << "a byte read is clocked in too";
}

}  // namespace
}  // namespace sim
