// What the part sees of a serprog client: whole SPI frames, parallel bus
// cycles run from the operation buffer in order, time that passes only by
// the link, the bus and O_DELAY, and addresses that stay inside the part.
#include <gtest/gtest.h>

#include "tests/serprog/conversation.h"

namespace serprog_test {
namespace {

using sim::serprog::ProgrammerBus;

const Bytes kWriteEnable = spiOp({0x06}, 0);
const Bytes kReadStatus = spiOp({0x05}, 1);

TEST(SerprogSpi, AFrameIsOneCommandWithChipSelectLowThroughout) {
    // RES on an M25P10: the signature repeats for as long as it is clocked.
    ProgrammerBus bus("M25P10");
    EXPECT_EQ(converse(bus, spiOp({0xAB, 0x00, 0x00, 0x00}, 3)), (Bytes{0x06, 0x10, 0x10, 0x10}));
    // A page program in one frame takes effect at CS# high.
    converse(bus, join({kWriteEnable, spiOp({0x02, 0x00, 0x01, 0x00, 0x5A, 0xA5}, 0),
                        delay(10'000), kExecute}));
    EXPECT_EQ(converse(bus, spiOp({0x03, 0x00, 0x01, 0x00}, 2)), (Bytes{0x06, 0x5A, 0xA5}));
}

TEST(SerprogSpi, BusyTimePassesByDelaysOnlyWhenTheBufferRuns) {
    // A sector erase of the M25P10 takes 1 s.
    ProgrammerBus bus("M25P10");
    bus.contents()[0x8000] = 0x00;
    Bytes answers = converse(bus, join({kWriteEnable, spiOp({0xD8, 0x00, 0x80, 0x00}, 0),
                                        kReadStatus, delay(1'000'000), kReadStatus, kExecute,
                                        kReadStatus}));
    // ACK WREN, ACK erase, busy with WEL, ACK delay, still busy (not run yet),
    // ACK execute, done.
    EXPECT_EQ(answers, (Bytes{0x06, 0x06, 0x06, 0x03, 0x06, 0x06, 0x03, 0x06, 0x06, 0x00}));
    EXPECT_EQ(bus.contents()[0x8000], 0xFF);
    EXPECT_GE(bus.clock().nowNs(), 1'000 * sim::kMs);
    EXPECT_LT(bus.clock().nowNs(), 1'100 * sim::kMs);
}

TEST(SerprogSpi, StatusPollsAloneLetAPageProgramEnd) {
    // A client with no delays at all still sees the 3 ms program end: every
    // poll costs link time.
    ProgrammerBus bus("M25P10");
    Bytes stream = join({kWriteEnable, spiOp({0x02, 0x00, 0x00, 0x00, 0x00}, 0)});
    for (int i = 0; i < 40; ++i)
        stream = join({stream, kReadStatus});
    Bytes answers = converse(bus, stream);
    ASSERT_EQ(answers.size(), 2u + 80u);
    EXPECT_EQ(answers[3], 0x03) << "busy right after the program";
    EXPECT_EQ(answers.back(), 0x00) << "done before the last poll";
}

TEST(SerprogSpi, PinDriversOffLeaveThePartAlone) {
    ProgrammerBus bus("M25P10");
    Bytes answers = converse(bus, join({Bytes{0x15, 0x00}, kWriteEnable,
                                        spiOp({0xAB, 0x00, 0x00, 0x00}, 1), Bytes{0x15, 0x01},
                                        kReadStatus}));
    EXPECT_EQ(answers, (Bytes{0x06, 0x06, 0x06, 0xFF, 0x06, 0x06, 0x00}));
}

TEST(SerprogSpi, EachConnectionStartsWithTheDriversOn) {
    ProgrammerBus bus("M25P10");
    converse(bus, Bytes{0x15, 0x00});
    EXPECT_EQ(converse(bus, spiOp({0xAB, 0x00, 0x00, 0x00}, 1)), (Bytes{0x06, 0x10}));
}

// JEDEC software ID through queued writes: the cycles reach the part only at O_EXEC.
Bytes idEntry() {
    return join({writeByte(0x5555, 0xAA), writeByte(0x2AAA, 0x55), writeByte(0x5555, 0x90)});
}

TEST(SerprogParallel, QueuedCyclesReachThePartAtExecute) {
    ProgrammerBus bus("SST39VF010");
    bus.contents()[0] = 0x12;
    Bytes answers = converse(bus, join({idEntry(), readByte(0), kExecute, readByte(0),
                                        readByte(1), writeByte(0, 0xF0), kExecute, readByte(0)}));
    EXPECT_EQ(answers, (Bytes{0x06, 0x06, 0x06, 0x06, 0x12, 0x06, 0x06, 0xBF, 0x06, 0xD5, 0x06,
                              0x06, 0x06, 0x12}));
}

TEST(SerprogParallel, InitDropsWhatWasQueued) {
    ProgrammerBus bus("SST39VF010");
    bus.contents()[0] = 0x12;
    Bytes answers = converse(bus, join({idEntry(), Bytes{0x0B}, kExecute, readByte(0)}));
    EXPECT_EQ(answers.back(), 0x12);
}

TEST(SerprogParallel, APageWriteInOneWriteNIsOnePageLoad) {
    // SST29EE010: AA/55/A0 then 128 bytes inside the byte-load window; the
    // write cycle (5 ms) runs out during the delay.
    ProgrammerBus bus("SST29EE010");
    Bytes page(128);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7);
    converse(bus, join({writeByte(0x5555, 0xAA), writeByte(0x2AAA, 0x55), writeByte(0x5555, 0xA0),
                        writeN(0x10080, page), delay(10'000), kExecute}));
    EXPECT_TRUE(std::equal(page.begin(), page.end(), bus.contents().begin() + 0x10080));
}

TEST(SerprogParallel, AddressesBeyondThePartReachItsMirror) {
    // The part has 17 address lines; the programmer's upper lines go nowhere.
    ProgrammerBus bus("SST39VF010");
    bus.contents()[0x1FFFF] = 0x11;
    bus.contents()[0x00000] = 0x22;
    bus.contents()[0x01234] = 0xFF;
    Bytes answers = converse(bus, join({readByte(0xFFFFFF), readN(0xFFFFFF, 2),
                                        writeByte(0x7D555, 0xAA), writeByte(0xF2AAA, 0x55),
                                        writeByte(0x25555, 0xA0), writeByte(0xE1234, 0x5C),
                                        delay(100), kExecute}));
    EXPECT_EQ(answers, (Bytes{0x06, 0x11, 0x06, 0x11, 0x22, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06}));
    EXPECT_EQ(bus.contents().size(), 128u * 1024u);
    EXPECT_EQ(bus.contents()[0x01234], 0x5C);
}

TEST(SerprogParallel, SettlingBetweenClientsFinishesAStartedWriteCycle) {
    ProgrammerBus bus("AT29C512");
    converse(bus, join({writeByte(0x5555, 0xAA), writeByte(0x2AAA, 0x55), writeByte(0x5555, 0xA0),
                        writeByte(0x0200, 0x42), kExecute}));
    bus.settle();
    EXPECT_EQ(bus.contents()[0x0200], 0x42);
    EXPECT_EQ(converse(bus, readByte(0x0200)), (Bytes{0x06, 0x42}));
}

}  // namespace
}  // namespace serprog_test
