// Every part an NVIDIA board may carry, erased and programmed through the
// chip the way its datasheet asks: parallel parts through the ROM window
// (JEDEC byte program after a chip erase, or 128-byte pages of a page-write
// EEPROM), serial parts through the bit-banged lines (page program after
// C7h or 62h, SST25VF auto-increment, the SST45LF010 frames). Each busy
// period must end within the waits a flashing program on such a board has
// (DEVICES.md: the catalogue's times stay below them), and the window must
// show the image afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/devices/nv_card.h"
#include "tests/sim/devices/part_test_support.h"

namespace sim {
namespace {

using testing::NvCard;
using testing::withAddress;

constexpr uint64_t kFixedEraseWaitNs = 10 * NvCard::kSecond;  // the parallel chip erase is not polled
constexpr uint64_t kBytePollNs = 30 * kMs;
constexpr uint64_t kPagePollNs = 195 * kMs;
constexpr uint64_t kSerialEraseWaitNs = 30 * NvCard::kSecond;
constexpr uint64_t kSerialPageWaitNs = 2 * NvCard::kSecond;
constexpr uint64_t kReadyStreamNs = 30 * kMs;  // about 1000 stream reads, erase or byte alike

std::vector<uint8_t> image(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    return bytes;
}

// Reads window byte n until it shows `value`, a read every `stepNs`; the time
// it took, or ~0.
uint64_t pollWindow(NvCard& card, uint32_t n, uint8_t value, uint64_t limitNs, uint64_t stepNs = 15 * kUs) {
    const uint64_t start = card.clock.nowNs();
    while (card.rom(n) != value) {
        if (card.clock.nowNs() - start > limitNs)
            return ~uint64_t{0};
        card.clock.advanceNs(stepNs);
    }
    return card.clock.nowNs() - start;
}

// Erases take seconds: polled every few milliseconds.
constexpr uint64_t kErasePollNs = 5 * kMs;

enum class Parallel { PageWrite, EraseThenPageWrite, EraseThenBytes };

struct ParallelCase {
    const char* part;
    Parallel procedure;
};

const ParallelCase kParallelCases[] = {
    {"SST29EE512", Parallel::PageWrite},      {"SST29LE512", Parallel::PageWrite},
    {"SST29EE010", Parallel::PageWrite},      {"SST29LE010", Parallel::PageWrite},
    {"AT29C512", Parallel::PageWrite},        {"AT29LV512", Parallel::PageWrite},
    {"W29C011A", Parallel::EraseThenPageWrite},
    {"SST39VF512", Parallel::EraseThenBytes}, {"SST39VF010", Parallel::EraseThenBytes},
    {"SST39SF010", Parallel::EraseThenBytes}, {"AT49F512", Parallel::EraseThenBytes},
    {"AT49F001", Parallel::EraseThenBytes},   {"AT49F001T", Parallel::EraseThenBytes},
    {"AT49F010", Parallel::EraseThenBytes},   {"Am29LV010", Parallel::EraseThenBytes},
    {"Am29LV001BB", Parallel::EraseThenBytes}, {"Am29LV001BT", Parallel::EraseThenBytes},
    {"W39L010", Parallel::EraseThenBytes},    {"Pm39LV010", Parallel::EraseThenBytes},
    {"A290011", Parallel::EraseThenBytes},
};

class NvParallelProcedure : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(NvParallelProcedure, ErasesAndProgramsWithinTheWaits) {
    const ParallelCase& c = GetParam();
    NvCard card(c.part, false);
    const size_t size = card.contents().size();
    std::fill(card.contents().begin(), card.contents().end(), 0x00);  // an old image of zeros
    const auto data = image(1024);

    if (c.procedure != Parallel::PageWrite) {
        card.jedec({0x80, 0x10});
        EXPECT_EQ(card.rom(0x40) & 0x80, 0x00) << "DQ7 reads 0 while the erase runs";
        const uint64_t erase = pollWindow(card, 0x40, 0xFF, kFixedEraseWaitNs, kErasePollNs);
        EXPECT_LT(erase, kFixedEraseWaitNs) << "the erase outlasts the unpolled wait after it";
        for (size_t n = 0; n < size; n += 4093)
            ASSERT_EQ(card.rom(static_cast<uint32_t>(n)), 0xFF) << n;
    }
    if (c.procedure == Parallel::EraseThenBytes) {
        for (uint32_t n = 0; n < data.size(); ++n) {
            card.jedec({0xA0});
            card.writeRom(n, data[n]);
            ASSERT_LT(pollWindow(card, n, data[n], kBytePollNs), kBytePollNs) << "byte " << n;
        }
    } else {
        for (uint32_t page = 0; page < data.size(); page += 128) {
            card.jedec({0xA0});
            for (uint32_t i = 0; i < 128; ++i)
                card.writeRom(page + i, data[page + i]);
            const uint8_t last = data[page + 127];
            EXPECT_NE(card.rom(page + 127), last) << "the first poll ends the load and shows status";
            ASSERT_LT(pollWindow(card, page + 127, last, kPagePollNs), kPagePollNs) << "page " << page;
        }
    }
    for (uint32_t n = 0; n < data.size(); ++n)
        ASSERT_EQ(card.rom(n), data[n]) << n;
    EXPECT_EQ(card.rom(static_cast<uint32_t>(data.size())), c.procedure == Parallel::PageWrite ? 0x00 : 0xFF)
        << "beyond the image the part holds what it held";
    EXPECT_EQ(card.rom(static_cast<uint32_t>(size) + 5), data[5]) << "the part repeats through the window";
}

INSTANTIATE_TEST_SUITE_P(Parts, NvParallelProcedure, ::testing::ValuesIn(kParallelCases),
                         [](const auto& info) { return std::string(info.param.part); });

// A page-write EEPROM with its protection on takes no plain writes; after the
// protected load it is on again, whatever it was.
TEST(NvPageWrite, ProtectionDecidesWhatPlainWritesDo) {
    for (bool protectedAtPowerUp : {true, false}) {
        SCOPED_TRACE(protectedAtPowerUp ? "protected" : "unprotected");
        NvChipConfig config = NvCard::configFor("SST29EE010", false);
        config.flash.protectedFlag = protectedAtPowerUp;
        NvCard card(config);
        card.writeRom(0x200, 0x12);
        pollWindow(card, 0x200, 0x12, 20 * kMs);
        EXPECT_EQ(card.rom(0x200), protectedAtPowerUp ? 0xFF : 0x12);
        EXPECT_EQ(card.rom(0x201), 0xFF);

        card.jedec({0xA0});
        card.writeRom(0x280, 0x34);
        EXPECT_LT(pollWindow(card, 0x280, 0x34, kPagePollNs), kPagePollNs);
        card.writeRom(0x300, 0x56);  // protected again now
        card.clock.advanceNs(20 * kMs);
        EXPECT_EQ(card.rom(0x300), 0xFF);
    }
}

enum class Serial { EraseC7, Erase62, AutoIncrement, Sst45 };

struct SerialCase {
    const char* part;
    Serial procedure;
};

const SerialCase kSerialCases[] = {
    {"AT25F512", Serial::Erase62},  {"AT25F512A", Serial::Erase62}, {"AT25F1024", Serial::Erase62},
    {"M25P05", Serial::EraseC7},    {"M25P10", Serial::EraseC7},    {"ICE25P05", Serial::EraseC7},
    {"Pm25LV512", Serial::EraseC7}, {"Pm25LV010", Serial::EraseC7},
    {"SST25VF512", Serial::AutoIncrement}, {"SST45LF010", Serial::Sst45},
};

// The SST45LF010's ready stream: 9Fh, then bytes whose bit 0 is 1 once ready.
uint64_t waitReadyStream(NvCard& card, uint64_t limitNs) {
    const uint64_t start = card.clock.nowNs();
    card.lines(0, NvCard::kCsHigh);
    card.sendByte(0x9F);
    bool ready = false;
    while (!ready && card.clock.nowNs() - start <= limitNs) {
        card.clock.advanceNs(15 * kUs);
        ready = card.readByte() & 0x01;
    }
    card.lines(NvCard::kCsHigh, 0);
    return ready ? card.clock.nowNs() - start : ~uint64_t{0};
}

class NvSerialProcedure : public ::testing::TestWithParam<SerialCase> {};

TEST_P(NvSerialProcedure, ErasesAndProgramsWithinTheWaits) {
    const SerialCase& c = GetParam();
    NvCard card(c.part, true);
    std::fill(card.contents().begin(), card.contents().end(), 0x00);
    const auto data = image(512);
    const uint32_t base = NvCard::kWindow;  // addresses carry the window's place; the part ignores those bits

    switch (c.procedure) {
    case Serial::EraseC7:
    case Serial::Erase62:
        card.command({0x06});
        card.command({c.procedure == Serial::EraseC7 ? uint8_t{0xC7} : uint8_t{0x62}});
        EXPECT_EQ(card.status() & 0x01, 0x01) << "erasing";
        EXPECT_LT(card.waitReady(kSerialEraseWaitNs, kErasePollNs), kSerialEraseWaitNs);
        for (uint32_t page = 0; page < data.size(); page += 128) {
            card.command({0x06});
            std::vector<uint8_t> program = withAddress(0x02, base + page);
            program.insert(program.end(), data.begin() + page, data.begin() + page + 128);
            card.command(program);
            EXPECT_LT(card.waitReady(kSerialPageWaitNs), kSerialPageWaitNs) << "page " << page;
        }
        break;
    case Serial::AutoIncrement:
        card.spiBegin();
        card.frame({0x06});
        card.frame({0x50});
        card.frame({0x01, 0x00});
        card.spiEnd();
        card.command({0x06});
        card.command({0x60});
        EXPECT_LT(card.waitReady(kSerialEraseWaitNs, kErasePollNs), kSerialEraseWaitNs);
        card.spiBegin();
        card.frame({0x06});
        card.frame(withAddress(0xAF, base, {data[0]}));
        for (size_t n = 1; n < data.size(); ++n) {
            card.clock.advanceNs(20 * kUs);
            ASSERT_EQ(card.frame({0x05}, 1)[0] & 0x41, 0x40) << "in the mode and ready, byte " << n;
            card.frame({0xAF, data[n]});
        }
        card.clock.advanceNs(20 * kUs);
        card.frame({0x04});
        EXPECT_EQ(card.frame({0x05}, 1)[0], 0x00) << "WRDI ends the mode and clears WEL";
        card.spiEnd();
        break;
    case Serial::Sst45:
        card.spiBegin();
        card.frame({0x06});
        card.frame({0x60, 0x00, 0x00, 0x00, 0xD0, 0x00});
        EXPECT_LT(waitReadyStream(card, kReadyStreamNs), kReadyStreamNs);
        card.spiEnd();
        card.spiBegin();
        for (uint32_t n = 0; n < data.size(); ++n) {
            card.frame(withAddress(0x10, base + n, {data[n], 0x00}));
            ASSERT_LT(waitReadyStream(card, kReadyStreamNs), kReadyStreamNs) << "byte " << n;
        }
        card.spiEnd();
        break;
    }
    for (uint32_t n = 0; n < data.size(); ++n)
        ASSERT_EQ(card.rom(n), data[n]) << n;
    EXPECT_EQ(card.rom(static_cast<uint32_t>(data.size())), 0xFF) << "erased beyond the image";
}

INSTANTIATE_TEST_SUITE_P(Parts, NvSerialProcedure, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return std::string(info.param.part); });

// The two chip erase opcodes belong to different instruction sets: the other
// one is no command at all for the part, and its data stays.
TEST(NvSerialErase, TheOtherLinesOpcodeErasesNothing) {
    const SerialCase cases[] = {{"AT25F1024", Serial::EraseC7}, {"M25P05", Serial::Erase62},
                                {"Pm25LV010", Serial::Erase62}};
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.part);
        NvCard card(c.part, true);
        card.contents()[0x10] = 0x00;
        card.command({0x06});
        card.command({c.procedure == Serial::EraseC7 ? uint8_t{0xC7} : uint8_t{0x62}});
        EXPECT_EQ(card.status(), 0x02) << "not busy, still write-enabled";
        card.clock.advanceNs(5 * NvCard::kSecond);
        EXPECT_EQ(card.rom(0x10), 0x00);
    }
}

// SST25VF512 powers up with every block protected: its chip erase is refused
// until the status register is cleared, which needs EWSR (or WEL) first.
TEST(NvSerialErase, Sst25vfEraseNeedsTheProtectionCleared) {
    NvCard card("SST25VF512", true);
    card.contents()[0x10] = 0x00;
    EXPECT_EQ(card.status(), 0x0C);
    card.command({0x06});
    card.command({0x60});
    EXPECT_EQ(card.status(), 0x0E) << "refused: not busy, WEL still set";
    card.command({0x04});
    card.command({0x01, 0x00});
    EXPECT_EQ(card.status(), 0x0C) << "WRSR without WEL or EWSR";
    card.command({0x50});
    card.command({0x01, 0x00});
    card.command({0x06});
    card.command({0x60});
    EXPECT_LT(card.waitReady(kSerialEraseWaitNs), kSerialEraseWaitNs);
    EXPECT_EQ(card.rom(0x10), 0xFF);
}

}  // namespace
}  // namespace sim
