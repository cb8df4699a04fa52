// Programming real simulated parts with each algorithm, through each wiring,
// and the status words of the faults: an erase that never ends, a byte that
// will not take its value, a segment that is never confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "tests/ati/parallel_card.h"

namespace parallel_test::parallel_program_test {

struct ProgramCase {
    const char* name;
    CardSpec card;
    int mode;
    uint32_t length;
    const char* console;  // what the algorithm prints
};

const ProgramCase kProgramCases[] = {
    {"byte program after chip erase", {.part = "SST39VF010"}, 0, 0x4000, ""},
    {"byte program, remapped lines", {.part = "SST39VF010", .wiring = "remapped"}, 0, 0x4000, ""},
    {"byte program, whole part", {.part = "SST39VF010"}, 1, 0x20000, ""},
    {"segments on a page-write part", {.part = "SST29EE010"}, 0, 0x10000, "THIS IS SEGMENT PROGRAM"},
    // The page size decides, not the mode.
    {"segments in inverted mode", {.part = "AT29C512"}, 2, 0x10000, "THIS IS SEGMENT PROGRAM"},
    {"segments, remapped lines", {.part = "SST29EE010", .wiring = "remapped"}, 0, 0x10000,
     "THIS IS SEGMENT PROGRAM"},
    {"complemented bytes on the R200 wiring",
     {.part = "AT49F512", .wiring = "inverted", .device = 0x514C}, 2, 0x4000, ""},
    {"fixed erase wait of part A137h", {.part = "A290011"}, 0, 0x1000, "Please wait ..........\n"},
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class ParallelProgram : public ParallelCard, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ParallelProgram, WritesTheImageAndReportsTheLength) {
    const ProgramCase& c = GetParam();
    openCard(c.card, pattern(0x20000, 10));
    const uint16_t romId = identifyParallelFlash(window, ChipId, romType).romId;
    ASSERT_NE(findRomSize(romId), 0u);
    const std::vector<uint8_t> image = pattern(c.length, 11);
    testing::internal::CaptureStdout();
    const uint32_t status = programParallelFlash(window, image.data(), c.length, romId, c.mode, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(status, c.length);
    const std::vector<uint8_t> after = rom();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin())) << "first difference at "
        << std::mismatch(image.begin(), image.end(), after.begin()).first - image.begin();
    EXPECT_EQ(countEqualWindowBytes(window, image.data(), c.length), c.length);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ParallelProgram, ::testing::ValuesIn(kProgramCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

class ParallelProgramDetail : public ParallelCard {};

// After the erase every byte that should be FFh already is: an all-FFh image
// gets no program cycle at all.
TEST_F(ParallelProgramDetail, ErasedBytesGetNoProgramCycles) {
    openCard({}, pattern(0x20000, 12));
    const std::vector<uint8_t> image(0x20000, 0xFF);
    EXPECT_EQ(programParallelFlash(window, image.data(), 0x20000, 0xD5BF, 0, 0), 0x20000u);
    EXPECT_EQ(countLogged(sim::FlashAction::ChipErase), 1u);
    EXPECT_EQ(countLogged(sim::FlashAction::Program), 0u);
    EXPECT_EQ(rom(), image);
}

// From a non-zero start there is no erase and image[0] goes to the start.
TEST_F(ParallelProgramDetail, StartOffsetSkipsTheEraseAndShiftsTheImage) {
    std::vector<uint8_t> before(0x20000, 0xFF);
    before[0] = 0x55;
    before[1] = 0xAA;
    openCard({}, before);
    const std::vector<uint8_t> image = pattern(0x100, 13);
    EXPECT_EQ(programBytes(window, image.data(), 0x1100, 0xD5BF, 0x1000), 0x1100u);
    EXPECT_EQ(countLogged(sim::FlashAction::ChipErase), 0u);
    EXPECT_EQ(countLogged(sim::FlashAction::Program), 0x100u);
    std::vector<uint8_t> expected = before;
    std::copy(image.begin(), image.end(), expected.begin() + 0x1000);
    EXPECT_EQ(rom(), expected);
}

// Part A137h is never polled: three seconds before the erase, ten after.
TEST_F(ParallelProgramDetail, FixedWaitPartIsNotPolled) {
    openCard({.part = "A290011"}, pattern(0x20000, 14));
    const uint16_t romId = identifyParallelFlash(window, ChipId, romType).romId;
    ASSERT_EQ(romId, 0xA137);
    const size_t idReads = countLogged(sim::FlashAction::IdEntry);
    const std::vector<uint8_t> image = pattern(0x100, 15);
    const double t0 = virtualSeconds();
    testing::internal::CaptureStdout();
    EXPECT_EQ(programBytes(window, image.data(), 0x100, romId, 0), 0x100u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLogged(sim::FlashAction::IdEntry), idReads);
    EXPECT_GT(virtualSeconds() - t0, 12.5);
    EXPECT_LT(virtualSeconds() - t0, 14.0);
}

TEST_F(ParallelProgramDetail, UnknownPartWritesNothing) {
    const std::vector<uint8_t> before = pattern(0x20000, 16);
    openCard({}, before);
    const std::vector<uint8_t> image = pattern(0x100, 17);
    EXPECT_EQ(programParallelFlash(window, image.data(), 0x100, 0x1234, 0, 0), 0u);
    EXPECT_EQ(rom(), before);
}

struct FaultCase {
    const char* name;
    CardSpec card;
    int mode;
    uint16_t repeat;
    uint32_t status;
    double minSeconds, maxSeconds;  // virtual time the run took
};

const FaultCase kFaultCases[] = {
    {"erase never completes", {.fault = "erase_hangs = true"}, 0, 1, kEraseTimeout, 10.5, 11.0},
    {"inverted erase never completes",
     {.part = "AT49F512", .wiring = "inverted", .device = 0x514C, .fault = "erase_hangs = true"}, 2, 1,
     kEraseTimeout, 10.5, 11.2},
    {"stuck byte", {.fault = "stuck = [0x1234]"}, 0, 1, kByteNotProgrammed | 0x1234, 0, 2},
    {"stuck byte, remapped lines", {.wiring = "remapped", .fault = "stuck = [0x1234]"}, 0, 1,
     kByteNotProgrammed | 0x1234, 0, 2},
    {"stuck byte, inverted wiring",
     {.part = "AT49F512", .wiring = "inverted", .device = 0x514C, .fault = "stuck = [0x1234]"}, 2, 1,
     kByteNotProgrammed | 0x1234, 4, 6},
    // Segments 0..2 are confirmed; the fourth never is.
    {"segment never confirmed", {.part = "SST29EE010", .fault = "stuck = [0x1A0]"}, 0, 1,
     kProgramBudgetUsed | 0x180, 1, 1.2},
    {"segment budget of three", {.part = "SST29EE010", .fault = "stuck = [0x1A0]"}, 0, 3,
     kProgramBudgetUsed | 0x180, 3, 3.3},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ParallelProgramFault : public ParallelCard, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ParallelProgramFault, ReportsTheFaultInTheStatus) {
    const FaultCase& c = GetParam();
    openCard(c.card, pattern(0x20000, 18));
    atiConfig.programRepeat = c.repeat;
    const uint16_t romId = identifyParallelFlash(window, ChipId, romType).romId;
    ASSERT_NE(findRomSize(romId), 0u);
    const std::vector<uint8_t> image = pattern(0x10000, 19);
    const double t0 = virtualSeconds();
    testing::internal::CaptureStdout();
    EXPECT_EQ(programParallelFlash(window, image.data(), 0x10000, romId, c.mode, 0), c.status);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(virtualSeconds() - t0, c.minSeconds);
    EXPECT_LE(virtualSeconds() - t0, c.maxSeconds);
}

INSTANTIATE_TEST_SUITE_P(Faults, ParallelProgramFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

TEST(ParallelCompare, CountsLeadingEqualBytes) {
    const uint8_t a[] = {1, 2, 3, 4};
    const uint8_t same[] = {1, 2, 3, 4};
    const uint8_t firstDiffers[] = {9, 2, 3, 4};
    const uint8_t lastDiffers[] = {1, 2, 3, 9};
    EXPECT_EQ(countEqualBytes(a, same, 4), 4u);
    EXPECT_EQ(countEqualBytes(a, firstDiffers, 4), 0u);
    EXPECT_EQ(countEqualBytes(a, lastDiffers, 4), 3u);
    EXPECT_EQ(countEqualBytes(a, lastDiffers, 3), 3u);
}

}  // namespace parallel_test::parallel_program_test
