// Page-write EEPROMs driven through their byte bus: the byte-load window, the
// write cycle and its status, the FFh fill of a page, software data
// protection, and the commands recognised whatever the protection.
#include <gtest/gtest.h>

#include "sim/flash/part_tables.h"
#include "tests/sim/devices/part_test_support.h"
#include "tests/support/byte_buffers.h"

namespace sim::testing::part_page_eeprom_test {

std::vector<std::string> pageNames() {
    std::vector<std::string> names;
    for (const PageEepromPart& p : pageEepromParts())
        names.emplace_back(p.name);
    return names;
}

class PageEepromTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        for (const PageEepromPart& p : pageEepromParts())
            if (p.name == GetParam())
                facts = p;
        part = makeParallel(GetParam(), clock, protection(true));  // the catalogue's default
    }
    uint64_t writeCycleNs() const { return uint64_t{facts.pageWriteMs} * kMs; }
    uint64_t windowNs() const { return uint64_t{facts.byteLoadUs} * kUs; }

    // AA/55/A0 then the bytes, one each microsecond.
    void loadProtected(uint32_t address, const std::vector<uint8_t>& bytes) {
        command(*part, 0xA0);
        for (size_t i = 0; i < bytes.size(); ++i) {
            part->write(address + static_cast<uint32_t>(i), bytes[i]);
            clock.advanceNs(1 * kUs);
        }
    }

    PageEepromPart facts;
    VirtualClock clock;
    std::unique_ptr<ParallelFlash> part;
};

TEST_P(PageEepromTest, IdEntryAndLongExitOnly) {
    EXPECT_EQ(readId(*part), facts.maker | facts.device << 8);
    command(*part, 0x90);
    part->write(0, 0xF0);  // these parts take only the three-cycle exit
    EXPECT_EQ(part->read(0), facts.maker);
    EXPECT_EQ(part->read(0x101), facts.device);
    command(*part, 0xF0);
    EXPECT_EQ(part->read(0), 0xFF);
}

TEST_P(PageEepromTest, PageLoadFillsUnloadedBytesWithFF) {
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    // A page of zeros: 0x00 stays where loaded, FFh everywhere else in the page.
    loadProtected(0x180 + 4, {0x11, 0xF0, 0x0F});
    uint64_t close = part->nextEventNs();
    EXPECT_EQ(close, 3 * kUs - 1 * kUs + windowNs()) << "window closes after the last byte";
    clock.advanceTo(close);
    EXPECT_EQ(part->nextEventNs(), close + writeCycleNs());
    clock.advanceTo(close + writeCycleNs());
    const auto& bytes = part->contents();
    for (uint32_t a = 0x100; a < 0x280; ++a) {
        uint8_t expected = a < 0x180 || a >= 0x200 ? 0x00 : 0xFF;
        if (a >= 0x184 && a < 0x187)
            expected = std::vector<uint8_t>{0x11, 0xF0, 0x0F}[a - 0x184];
        ASSERT_EQ(bytes[a], expected) << std::hex << a;
    }
    EXPECT_EQ(countEvents(*part, FlashAction::PageWrite, FlashOutcome::Done), 1u);
}

TEST_P(PageEepromTest, AnyValueCanBeWritten) {
    std::fill(part->contents().begin(), part->contents().end(), 0x0F);
    loadProtected(0, {0xF0});
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0), 0xF0) << "no AND: the write cycle erases the page first";
}

TEST_P(PageEepromTest, ReadEndsTheLoadAndShowsStatusUntilTheCycleEnds) {
    std::vector<uint8_t> page(facts.pageSize);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7 + 1);
    loadProtected(0x400, page);
    uint64_t readAt = clock.nowNs();
    uint8_t last = page.back();
    uint8_t a = part->read(0x400 + facts.pageSize - 1);
    uint8_t b = part->read(0x400 + facts.pageSize - 1);
    EXPECT_EQ(a & 0x80, ~last & 0x80);
    EXPECT_NE(a & 0x40, b & 0x40);
    EXPECT_EQ(part->nextEventNs(), readAt + writeCycleNs());
    // Writes in the cycle are dropped.
    part->write(0x400, 0x00);
    clock.advanceTo(readAt + writeCycleNs() - 1);
    EXPECT_NE(part->read(0x400), page[0]);
    clock.advanceNs(1);
    for (size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(part->read(0x400 + static_cast<uint32_t>(i)), page[i]) << i;
}

TEST_P(PageEepromTest, ByteLoadWindowSeparatesLoads) {
    command(*part, 0xA0);
    part->write(0x800, 0x01);
    clock.advanceNs(windowNs() - 1);
    part->write(0x801, 0x02);  // still inside the window
    clock.advanceNs(windowNs());
    part->write(0x802, 0x03);  // too late: the part is in its write cycle
    clock.advanceNs(writeCycleNs());
    EXPECT_EQ(part->read(0x800), 0x01);
    EXPECT_EQ(part->read(0x801), 0x02);
    EXPECT_EQ(part->read(0x802), 0xFF);
}

TEST_P(PageEepromTest, ByteForAnotherPageEndsTheLoadAndIsIgnored) {
    command(*part, 0xA0);
    part->write(0x000, 0x12);
    part->write(facts.pageSize, 0x34);
    EXPECT_EQ(countEvents(*part, FlashAction::PlainWrite, FlashOutcome::IgnoredOtherPage), 1u);
    EXPECT_EQ(part->nextEventNs(), writeCycleNs());
    clock.advanceNs(writeCycleNs());
    EXPECT_EQ(part->read(0), 0x12);
    EXPECT_EQ(part->read(facts.pageSize), 0xFF);
}

TEST_P(PageEepromTest, ProtectedPartStoresNothingFromPlainWrites) {
    part->contents()[0x40] = 0x5A;
    part->write(0x40, 0x00);
    part->write(0x41, 0x00);
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0x40), 0x5A);
    EXPECT_EQ(part->read(0x41), 0xFF);
    EXPECT_EQ(countEvents(*part, FlashAction::PlainWrite, FlashOutcome::IgnoredProtected), 2u);
}

TEST_P(PageEepromTest, ProtectionOffLetsPlainWritesLoadAPage) {
    command(*part, 0x80);
    command(*part, 0x20);
    EXPECT_EQ(countEvents(*part, FlashAction::ProtectionOff, FlashOutcome::Done), 1u);
    clock.advanceNs(writeCycleNs());
    part->write(0x1000, 0x42);
    part->write(0x1001, 0x43);
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0x1000), 0x42);
    EXPECT_EQ(part->read(0x1001), 0x43);

    // The command cycles of a protected load are not page data, even with
    // protection off, and the load turns protection back on.
    loadProtected(0x2000, {0x99});
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0x2000), 0x99);
    EXPECT_EQ(part->read(0x5555), 0xFF);
    EXPECT_EQ(part->read(0x2AAA), 0xFF);
    part->write(0x3000, 0x00);
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0x3000), 0xFF);
}

TEST_P(PageEepromTest, PageDataThatLooksLikeAnUnlockCycleIsStillData) {
    // The page holding 5555h gets AAh there as data.
    std::vector<uint8_t> page(facts.pageSize, 0x00);
    page[0x55] = 0xAA;
    loadProtected(0x5500, page);
    clock.advanceNs(windowNs() + writeCycleNs());
    EXPECT_EQ(part->read(0x5555), 0xAA);
    EXPECT_EQ(part->read(0x5556), 0x00);
    EXPECT_EQ(part->read(0x557F), 0x00);
}

TEST_P(PageEepromTest, ChipEraseWhateverTheProtection) {
    std::fill(part->contents().begin(), part->contents().end(), 0x00);
    chipErase(*part);
    EXPECT_EQ(part->read(0) & 0x80, 0x00);
    EXPECT_EQ(waitToggleDone(*part, clock, 0, 1 * kMs, 1000 * kMs),
              uint64_t{facts.chipEraseMs} * kMs);
    EXPECT_EQ(testbytes::countByte(part->contents(), 0xFF),
              static_cast<long>(facts.size));
}

INSTANTIATE_TEST_SUITE_P(AllPageEeproms, PageEepromTest, ::testing::ValuesIn(pageNames()),
                         [](const auto& info) { return info.param; });

TEST(PageEeprom, UnprotectedAtPowerUpTakesPlainWrites) {
    VirtualClock clock;
    auto part = makeParallel("AT29C512", clock, protection(false));
    part->write(0x10, 0x21);
    part->read(0x10);  // ends the load
    clock.advanceNs(10 * kMs);
    EXPECT_EQ(part->read(0x10), 0x21);
}

TEST(PageEeprom, SixCycleIdEntryOnlyWhereThePartHasIt) {
    VirtualClock clock;
    for (const char* name : {"W29C011A", "SST29EE010"}) {
        auto part = makeParallel(name, clock, protection(true));
        command(*part, 0x80);
        command(*part, 0x60);
        bool idMode = part->read(0) != 0xFF;
        EXPECT_EQ(idMode, std::string(name) == "W29C011A") << name;
    }
}

}  // namespace sim::testing::part_page_eeprom_test
