// Identifying the parallel flash through each board wiring: the identity
// map first, the remapped map when the first answer is unknown, and the
// complemented reads of the R200 inverted wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "ati/flash/parallel/parallel_flash.h"
#include "ati/adapter/rom_type.h"
#include "tests/ati/parallel_card.h"

namespace parallel_test::parallel_identify_test {

struct IdCase {
    const char* name;
    CardSpec card;
    uint16_t expectedId;
    int expectedRemap;
    size_t idEntries;  // how often the part itself entered its ID mode
};

const IdCase kIdCases[] = {
    {"normal", {.part = "SST39VF010"}, 0xD5BF, 0, 1},
    {"remapped, found on the second read", {.part = "SST39VF010", .wiring = "remapped"}, 0xD5BF, 1, 1},
    {"remapped page-write part", {.part = "SST29EE010", .wiring = "remapped"}, 0x07BF, 1, 1},
    {"R200 inverted", {.part = "AT49F512", .wiring = "inverted", .device = 0x514C}, 0x031F, 0, 1},
    {"R200 inverted, rom type 14",
     {.part = "AT49F512", .wiring = "inverted", .device = 0x514C, .romType = 14}, 0x031F, 0, 1},
    // A non-zero strap means the lines are not inverted: the normal read.
    {"R200 strapped normal", {.part = "AT49F512", .device = 0x514C, .strap = 1}, 0x031F, 0, 1},
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }

class ParallelIdentify : public ParallelCard, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ParallelIdentify, ReadsThePartThroughItsWiring) {
    const IdCase& c = GetParam();
    const std::vector<uint8_t> image = pattern(0x20000, 1);
    openCard(c.card, image);
    setRomLineMap(1);  // whatever an earlier adapter left
    EXPECT_EQ(identifyParallelFlash(window, ChipId, romType).romId, c.expectedId);
    EXPECT_EQ(romLineRemap, c.expectedRemap);
    EXPECT_EQ(countLogged(sim::FlashAction::IdEntry), c.idEntries);
    // Every ID mode entered was left again: the part reads its array.
    EXPECT_EQ(countLogged(sim::FlashAction::IdExit), c.idEntries);
    const std::vector<uint8_t> after = rom();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), image.begin()));
}

INSTANTIATE_TEST_SUITE_P(Wirings, ParallelIdentify, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

class ParallelIdRead : public ParallelCard {};

// The identity-map read of a remapped board sends its cycles to the wrong
// pins: the part stays in read mode and the "ID" is two array bytes.
TEST_F(ParallelIdRead, IdentityReadOnRemappedBoardGetsArrayBytes) {
    std::vector<uint8_t> image = pattern(0x20000, 2);
    openCard({.wiring = "remapped"}, image);
    setRomLineMap(0);
    EXPECT_EQ(readFlashId(window), uint16_t(image[1] << 8 | image[0]));
    EXPECT_EQ(countLogged(sim::FlashAction::IdEntry), 0u);
    setRomLineMap(1);
    EXPECT_EQ(readFlashId(window), 0xD5BF);
    EXPECT_FALSE(identifyParallelFlash(window, ChipId, romType).inverted);
}

TEST_F(ParallelIdRead, InvertedReadReportsItself) {
    openCard({.part = "AT49F512", .wiring = "inverted", .device = 0x514C}, pattern(0x10000, 3));
    setRomLineMap(0);
    EXPECT_EQ(readFlashIdInverted(window), 0x031F);
    const ParallelFlashId part = identifyParallelFlash(window, ChipId, romType);
    EXPECT_EQ(part.romId, 0x031F);
    EXPECT_TRUE(part.inverted);
}

// A part the table does not hold ends with the remapped map in force and
// the second answer returned.
TEST_F(ParallelIdRead, UnknownPartLeavesTheRemappedMap) {
    openCard({.part = "W39L010"}, pattern(0x20000, 4));
    uint16_t id = identifyParallelFlash(window, ChipId, romType).romId;
    EXPECT_EQ(romLineRemap, 1);
    EXPECT_EQ(findRomSize(id), 0u);
    EXPECT_EQ(countLogged(sim::FlashAction::IdEntry), 1u);  // only the first read reached it
}

TEST(ParallelInvertedRom, OnlyAnUnstrappedR200WithAParallelType) {
    struct Case {
        uint16_t device, strap;
        unsigned romType;
        bool inverted;
    };
    const Case cases[] = {
        {0x514C, 0, 4, true},  {0x514C, 0, 8, true},   {0x514C, 0, 14, true},
        {0x514C, 1, 4, false}, {0x514C, 0, 6, false},  {0x514C, 0, 0, false},
        {0x514C, 0, 13, false}, {0x5159, 0, 4, false},
    };
    for (const Case& c : cases) {
        ChipIdRecord chip{c.device, 0, 0, c.strap};
        EXPECT_EQ(isInvertedParallelRom(chip, c.romType), c.inverted)
            << std::hex << c.device << " strap " << c.strap << " type " << std::dec << c.romType;
    }
}

class ParallelRomTable : public MachineTest {};

TEST_F(ParallelRomTable, FirstEntryWinsAndUnknownIsZero) {
    loadConfig("rom 1234 FIRST 10000 0\nrom 1234 SECOND 20000 0\nrom 5678 OTHER 20000 128\n");
    EXPECT_STREQ(findRomName(0x1234), "FIRST");
    EXPECT_EQ(findRomSize(0x1234), 0x10000u);
    EXPECT_EQ(findRomSize(0x5678), 0x20000u);
    EXPECT_EQ(findRomName(0x9999), nullptr);
    EXPECT_EQ(findRomSize(0x9999), 0u);
    atiConfig.romCount = 0;
    EXPECT_EQ(findRomName(0x1234), nullptr);
    EXPECT_EQ(findRomSize(0x1234), 0u);
}

class ParallelWriteAccess : public ParallelCard {};

TEST_F(ParallelWriteAccess, AgpCardUsesBit7OfRegister30) {
    openCard({}, pattern(0x20000, 5));
    writeReg(regs, 0x30, 0x12345601);
    setRomWriteAccess(kBus, kDevfn, regs, true);
    EXPECT_EQ(atiChip().storedRegister(0x30), 0x12345681u);
    EXPECT_TRUE(atiChip().romWritePassThrough());
    setRomWriteAccess(kBus, kDevfn, regs, false);
    EXPECT_EQ(atiChip().storedRegister(0x30), 0x12345601u);
    EXPECT_FALSE(atiChip().romWritePassThrough());
}

// Off on a PCI Express card clears bit 2 and leaves bit 1, the pass-through.
TEST_F(ParallelWriteAccess, PciExpressCardSetsBit1AndClearsBit2) {
    openCard({.device = 0x5B60, .link = "pcie"}, pattern(0x20000, 6));
    writeReg(regs, 0x4C, 0xABCDEF04);
    setRomWriteAccess(kBus, kDevfn, regs, true);
    EXPECT_EQ(atiChip().storedRegister(0x4C), 0xABCDEF06u);
    EXPECT_TRUE(atiChip().romWritePassThrough());
    setRomWriteAccess(kBus, kDevfn, regs, false);
    EXPECT_EQ(atiChip().storedRegister(0x4C), 0xABCDEF02u);
    EXPECT_EQ(atiChip().storedRegister(0x30), 0u);
}

}  // namespace parallel_test::parallel_identify_test
