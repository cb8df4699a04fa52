// The write-lock test on locked and unlocked parts: a part that ignores
// plain writes is locked; a part that takes them is unlocked, and the test
// puts the ROM back as it was, with the part's own algorithm.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ati/commands/list_adapters.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "tests/ati/parallel_card.h"

namespace parallel_test::parallel_lock_test {

struct LockCase {
    const char* name;
    CardSpec card;
    uint32_t length;
    int locked;
    LockTestRom rom;
};

const LockCase kLockCases[] = {
    {"flash part ignores plain writes", {.part = "SST39VF010"}, 0x10000, 1, LockTestRom::Unchanged},
    {"page-write part with data protection", {.part = "SST29EE010"}, 0x10000, 1, LockTestRom::Unchanged},
    {"HDCP length on a protected part", {.part = "AT29C512"}, 0xFC00, 1, LockTestRom::Unchanged},
    {"page-write part without data protection", {.part = "SST29EE010", .atiExtra = "protected = false"},
     0x10000, 0, LockTestRom::Restored},
    {"small page-write part without data protection", {.part = "AT29C512", .atiExtra = "protected = false"},
     0xFC00, 0, LockTestRom::Restored},
    {"flash part taking plain writes", {.part = "SST39VF010", .fault = "unprotected_writes = true"}, 0x10000,
     0, LockTestRom::Restored},
    {"remapped flash part taking plain writes",
     {.part = "SST39VF010", .wiring = "remapped", .fault = "unprotected_writes = true"}, 0x10000, 0,
     LockTestRom::Restored},
    // The inverted wiring complements data on writes, so the complement the
    // test writes arrives as the byte already stored: the part cannot show
    // that it takes plain writes.
    {"inverted flash part taking plain writes",
     {.part = "AT49F512", .wiring = "inverted", .device = 0x514C, .fault = "unprotected_writes = true"},
     0x10000, 1, LockTestRom::Unchanged},
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class ParallelLock : public ParallelCard, public ::testing::WithParamInterface<LockCase> {};

// The callers identify the part, then run the test with the window, a
// length and the part the identification found.
TEST_P(ParallelLock, ReportsTheLockAndLeavesTheRomAsFound) {
    const LockCase& c = GetParam();
    const std::vector<uint8_t> image = pattern(0x20000, 20);
    openCard(c.card, image);
    const ParallelFlashId part = identifyParallelFlash(window, ChipId, romType);
    ASSERT_NE(findRomSize(part.romId), 0u);
    // Taken after the identification: on a remapped board a part that takes
    // plain writes has already taken the identity-map probe's cycles.
    const std::vector<uint8_t> before = rom();
    testing::internal::CaptureStdout();
    const LockTestOutcome lock = testParallelLock(window, c.length, part);
    EXPECT_EQ(lock.locked, c.locked);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lock.rom, c.rom);
    EXPECT_EQ(lock.restoreStatus >> 24, 0u);
    const std::vector<uint8_t> after = rom();
    EXPECT_TRUE(after == before) << "first difference at "
        << std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin();
}

INSTANTIATE_TEST_SUITE_P(Parts, ParallelLock, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

class ParallelLockDetail : public ParallelCard {};

// Every third byte gets its complement (FFh here, which is no command).
TEST_F(ParallelLockDetail, PlainWritesReachThePart) {
    std::vector<uint8_t> zeros(0x20000, 0x00);
    zeros[0] = 0x55;
    zeros[1] = 0xAA;
    openCard({.part = "SST39VF010"}, zeros);
    const ParallelFlashId part = identifyParallelFlash(window, ChipId, romType);
    EXPECT_EQ(testParallelLock(window, 0x300, part).locked, 1);
    EXPECT_EQ(countLogged(sim::FlashAction::PlainWrite, sim::FlashOutcome::Ignored), 0x100u);
}

// Restoring a page-write part programs it with the unlock cycles, which
// switch its data protection on: afterwards it is locked.
TEST_F(ParallelLockDetail, RestoredPageWritePartIsProtectedAfterwards) {
    openCard({.part = "SST29EE010", .atiExtra = "protected = false"}, pattern(0x20000, 22));
    const ParallelFlashId part = identifyParallelFlash(window, ChipId, romType);
    EXPECT_EQ(testParallelLock(window, 0x10000, part).locked, 0);
    const LockTestOutcome again = testParallelLock(window, 0x10000, part);
    EXPECT_EQ(again.locked, 1);
    EXPECT_EQ(again.rom, LockTestRom::Unchanged);
}

// Page-write parts are programmed by segments with the plain JEDEC cycles,
// which the inverted wiring turns into something else: what such a part took
// cannot be put back, and the test says so.
TEST_F(ParallelLockDetail, InvertedPageWritePartIsReportedLeftAltered) {
    openCard({.part = "AT29C512", .wiring = "inverted", .device = 0x514C, .atiExtra = "protected = false"},
             pattern(0x10000, 24));
    const ParallelFlashId part = identifyParallelFlash(window, ChipId, romType);
    ASSERT_EQ(part.romId, 0x5D1F);
    const LockTestOutcome lock = testParallelLock(window, 0x10000, part);
    EXPECT_EQ(lock.locked, 0);
    EXPECT_EQ(lock.rom, LockTestRom::LeftAltered);
    EXPECT_EQ(lock.restoreStatus >> 24, 0x01u);
}

// Without a part the table knows there is no algorithm to put bytes back.
TEST_F(ParallelLockDetail, UnknownPartIsReportedLeftAltered) {
    openCard({.part = "SST29EE010", .atiExtra = "protected = false"}, pattern(0x20000, 23));
    const LockTestOutcome lock = testParallelLock(window, 0x1000, 0x1234, 0);
    EXPECT_EQ(lock.locked, 0);
    EXPECT_EQ(lock.rom, LockTestRom::LeftAltered);
}

// "-i" on the HDCP chips: the card's HDCP data sits in the top 1 KB of its
// 64 KB ROM, which the lock test's plain writes must never reach, even on a
// part that would drop them.
class HdcpListLock : public ParallelCard, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(HdcpListLock, LockTestStaysBelowTheHdcpArea) {
    const uint16_t device = GetParam();
    const CardSpec card{.part = "AT49F512", .device = device};
    folder().write("card0.rom", imageFor(card.part, pattern(0x10000, 25)));
    boot(cardToml(card));
    char asicLines[128];
    std::snprintf(asicLines, sizeof asicLines,
                  "asic %04X FFFF HDCPCHIP FFFF 0 0\nwr_en 30 FFFFFFFF 80\nwr_dis 30 FFFFFF7F 0\n", device);
    loadConfig(std::string(asicLines) + kConfig);

    testing::internal::CaptureStdout();
    listAdapters();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" 031F AT49F512         no  yes  0x10000\n"), std::string::npos) << out;

    size_t inHdcpArea = 0;
    uint32_t highestPlainWrite = 0;
    for (const sim::FlashEvent& e : part().accessLog()) {
        if (e.address >= 0xFC00 && e.address <= 0xFFFF) ++inHdcpArea;
        if (e.action == sim::FlashAction::PlainWrite) highestPlainWrite = std::max(highestPlainWrite, e.address);
    }
    EXPECT_EQ(inHdcpArea, 0u) << "writes the part saw in the HDCP area";
    // Every third byte below the area: the last one written is FBFDh.
    EXPECT_EQ(highestPlainWrite, 0xFBFDu);
}

INSTANTIATE_TEST_SUITE_P(Chips, HdcpListLock, ::testing::Values(uint16_t(0x5157), uint16_t(0x4C57)),
                         [](const auto& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "%04X", unsigned(info.param));
                             return std::string(name);
                         });

}  // namespace parallel_test::parallel_lock_test
