// JEDEC flash parts driven through their byte bus: software ID, byte program,
// erases with their busy times and status polling, and the misuses the parts
// ignore.
#include <gtest/gtest.h>

#include "sim/flash/part_tables.h"
#include "tests/sim/devices/part_test_support.h"

namespace sim::testing::part_jedec_test {

std::vector<std::string> jedecNames() {
    std::vector<std::string> names;
    for (const JedecPart& p : jedecParts())
        names.emplace_back(p.name);
    return names;
}

class JedecPartTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { part = makeParallel(GetParam(), clock); }
    const JedecPart& facts() const { return jedecRow(GetParam()); }

    VirtualClock clock;
    std::unique_ptr<ParallelFlash> part;
};

TEST_P(JedecPartTest, ProgramStoresOldAndNewAfterItsBusyTime) {
    programByte(*part, 0x1234, 0xF0);
    uint64_t busyNs = facts().byteProgramUs * kUs;
    // While busy: DQ7 is the complement of the data's bit 7, DQ6 toggles.
    uint8_t first = part->read(0x1234);
    uint8_t second = part->read(0x1234);
    EXPECT_EQ(first & 0x80, 0x00);
    EXPECT_NE(first & 0x40, second & 0x40);
    EXPECT_EQ(part->nextEventNs(), busyNs);
    clock.advanceNs(busyNs - 1);
    EXPECT_NE(part->read(0x1234), part->read(0x1234));
    clock.advanceNs(1);
    EXPECT_EQ(part->read(0x1234), 0xF0);
    EXPECT_EQ(part->nextEventNs(), kNever);

    // Bits only go from 1 to 0.
    programByte(*part, 0x1234, 0x3C);
    clock.advanceNs(busyNs);
    EXPECT_EQ(part->read(0x1234), 0x30);
    EXPECT_EQ(part->contents()[0x1234], 0x30);
}

TEST_P(JedecPartTest, ProgramStatusShowsComplementOfDataBit7) {
    programByte(*part, 0x10, 0x7F);
    EXPECT_EQ(part->read(0x10) & 0x80, 0x80);
    EXPECT_NE(part->read(0x10), 0x7F);
}

TEST_P(JedecPartTest, ChipEraseSetsEverythingToFFAfterItsTime) {
    programByte(*part, 0x0000, 0x00);
    clock.advanceNs(1 * kMs);
    programByte(*part, facts().size - 1, 0x12);
    clock.advanceNs(1 * kMs);
    chipErase(*part);
    uint64_t eraseNs = uint64_t{facts().chipEraseMs} * kMs;
    EXPECT_EQ(part->read(0) & 0x80, 0x00) << "DQ7 reads 0 while erasing";
    EXPECT_EQ(waitToggleDone(*part, clock, 0, 1 * kMs, 2 * eraseNs), eraseNs);
    EXPECT_EQ(part->read(0), 0xFF);
    EXPECT_EQ(part->read(facts().size - 1), 0xFF);
}

TEST_P(JedecPartTest, CommandsAreIgnoredWhileBusy) {
    chipErase(*part);
    clock.advanceNs(1 * kMs);
    command(*part, 0x90);            // ID entry: dropped
    programByte(*part, 0x40, 0x00);  // dropped
    EXPECT_GE(countEvents(*part, FlashAction::PlainWrite, FlashOutcome::IgnoredBusy), 6u);
    clock.advanceNs(uint64_t{facts().chipEraseMs} * kMs);
    EXPECT_EQ(part->read(0x40), 0xFF);
    EXPECT_EQ(part->read(0x41), 0xFF) << "still reading the array, not the ID";
}

TEST_P(JedecPartTest, PlainWritesAreIgnored) {
    part->write(0x100, 0x00);
    part->write(0x5555, 0x00);
    EXPECT_EQ(part->read(0x100), 0xFF);
    EXPECT_EQ(part->read(0x5555), 0xFF);
    EXPECT_EQ(countEvents(*part, FlashAction::PlainWrite, FlashOutcome::Ignored), 2u);
}

TEST_P(JedecPartTest, SequenceHasNoTimeLimitBetweenCycles) {
    command(*part, 0xA0);
    clock.advanceNs(50 * kMs);
    part->write(0x200, 0x55);
    clock.advanceNs(1 * kMs);
    EXPECT_EQ(part->read(0x200), 0x55);

    command(*part, 0x80);
    clock.advanceNs(50 * kMs);  // as the program pauses between the two halves
    command(*part, 0x10);
    clock.advanceNs(uint64_t{facts().chipEraseMs} * kMs);
    EXPECT_EQ(part->read(0x200), 0xFF);
}

TEST_P(JedecPartTest, CycleThatDoesNotFitReturnsToReading) {
    unlock(*part);
    part->write(0x1234, 0x77);  // no command
    part->write(0x5555, 0xA0);  // without the unlock: a plain write
    part->write(0x300, 0x00);
    EXPECT_EQ(part->read(0x300), 0xFF);

    // A cycle that breaks a sequence may start the next one.
    part->write(0x5555, 0xAA);
    unlock(*part);
    part->write(0x5555, 0xA0);
    part->write(0x300, 0x0F);
    clock.advanceNs(1 * kMs);
    EXPECT_EQ(part->read(0x300), 0x0F);
}

TEST_P(JedecPartTest, IdModeTakesOnlyItsExit) {
    command(*part, 0x90);
    programByte(*part, 0x20, 0x00);
    EXPECT_EQ(countEvents(*part, FlashAction::PlainWrite, FlashOutcome::IgnoredInMode), 1u);
    // IDs repeat over the whole array: only A0 is decoded.
    EXPECT_EQ(part->read(0x1000), facts().maker);
    EXPECT_EQ(part->read(0x7FFF), facts().device);
    command(*part, 0xF0);
    EXPECT_EQ(part->read(0x20), 0xFF);
}

TEST_P(JedecPartTest, ExitForms) {
    command(*part, 0x90);
    EXPECT_EQ(part->read(1), facts().device);
    part->write(0x0000, 0xF0);  // the single-cycle exit
    if (facts().singleCycleExit) {
        EXPECT_EQ(part->read(1), 0xFF);
    } else {
        EXPECT_EQ(part->read(1), facts().device);
    }
}

TEST_P(JedecPartTest, UnlockAddressDecode) {
    // 555h/2AAh match only on parts that compare A10..A0.
    uint16_t id = readId(*part, 0x555, 0x2AA);
    bool amdStyle = facts().unlock == UnlockDecode::A10;
    EXPECT_EQ(id == (facts().maker | facts().device << 8), amdStyle) << std::hex << id;
    // 5555h/2AAAh match on every part, and A15 and up are not compared.
    EXPECT_EQ(readId(*part, 0x5555, 0x2AAA), facts().maker | facts().device << 8);
    if (facts().size > 0x10000) {
        EXPECT_EQ(readId(*part, 0x15555, 0x1AAAA), facts().maker | facts().device << 8);
    }
}

INSTANTIATE_TEST_SUITE_P(AllJedecParts, JedecPartTest, ::testing::ValuesIn(jedecNames()),
                         [](const auto& info) { return info.param; });

TEST(ParallelId, OverrideReplacesMakerAndDevice) {
    VirtualClock clock;
    FlashSetup setup;
    setup.hasIdOverride = true;
    setup.idMaker = 0xDA;
    setup.idDevice = 0x5D;
    for (const char* name : {"SST39SF010", "SST29EE512"}) {
        auto part = makeParallel(name, clock, setup);
        EXPECT_EQ(readId(*part), 0x5DDA) << name;
    }
}

// ---- erases of part of the array -----------------------------------------------

struct UnitEraseCase {
    const char* part;
    uint8_t code;  // 30h sector, 50h block
    uint32_t address;
    uint32_t begin, length;  // what the datasheet's layout says is erased
};

const UnitEraseCase kUnitErases[] = {
    {"SST39VF010", 0x30, 0x1F123, 0x1F000, 0x1000},
    {"SST39VF010", 0x50, 0x00010, 0x00000, 0x10000},
    {"SST39SF010", 0x30, 0x04FFF, 0x04000, 0x1000},
    {"Am29LV010", 0x30, 0x0C000, 0x0C000, 0x4000},
    {"Am29LV001BB", 0x30, 0x02100, 0x02000, 0x1000},  // bottom boot: 8K, 4K, 4K, ...
    {"Am29LV001BB", 0x30, 0x04000, 0x04000, 0x4000},
    {"Am29LV001BT", 0x30, 0x1E000, 0x1E000, 0x2000},  // top boot: ..., 4K, 4K, 8K
    {"Am29LV001BT", 0x30, 0x1C800, 0x1C000, 0x1000},
    {"W39L010", 0x50, 0x0A0A0, 0x0A000, 0x1000},
    {"Pm39LV010", 0x30, 0x03000, 0x03000, 0x1000},
    {"Pm39LV010", 0x50, 0x1FFFF, 0x10000, 0x10000},
    {"A290011", 0x30, 0x19000, 0x18000, 0x4000},  // 32K x 3, 16K, 4K x 2, 8K
    {"A290011", 0x30, 0x1F000, 0x1E000, 0x2000},
};

class UnitEraseTest : public ::testing::TestWithParam<UnitEraseCase> {};

TEST_P(UnitEraseTest, ErasesExactlyItsUnit) {
    const UnitEraseCase& c = GetParam();
    VirtualClock clock;
    auto part = makeParallel(c.part, clock);
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    command(*part, 0x80);
    unlock(*part);
    part->write(c.address, c.code);
    const JedecPart& facts = jedecRow(c.part);
    uint64_t ns = uint64_t{c.code == 0x30 ? facts.sectorEraseMs : facts.blockEraseMs} * kMs;
    EXPECT_EQ(part->nextEventNs(), ns);
    clock.advanceNs(ns);
    const auto& bytes = part->contents();
    for (uint32_t a = 0; a < bytes.size(); ++a) {
        bool inside = a >= c.begin && a < c.begin + c.length;
        // Asserted where it fails only: an assertion's bookkeeping for each
        // byte of the part is most of the test's time.
        if (bytes[a] != (inside ? 0xFF : 0x00)) {
            ASSERT_EQ(bytes[a], inside ? 0xFF : 0x00) << std::hex << "at " << a;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnitEraseTest, ::testing::ValuesIn(kUnitErases));

TEST(JedecUnitErase, PartWithoutTheEraseIgnoresIt) {
    VirtualClock clock;
    auto part = makeParallel("AT49F010", clock);  // chip erase only
    part->contents()[0x100] = 0x00;
    command(*part, 0x80);
    unlock(*part);
    part->write(0x100, 0x30);
    EXPECT_EQ(part->read(0x100), 0x00);
    EXPECT_EQ(part->read(0x100), 0x00) << "not busy";
}

}  // namespace sim::testing::part_jedec_test
