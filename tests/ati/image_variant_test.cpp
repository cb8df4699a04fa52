// The maker information block, the board variant with and without it, and
// the device-ID comparison under a chip definition's mask.
#include <gtest/gtest.h>

#include "ati/image/match_image_file.h"
#include "image/bios_image.h"
#include "tools/bios_image_builder.h"

namespace {

using biosimage::Image;
using biosimage::MakerBlock;
using biosimage::Mark;

TEST(ImageMakerBlock, FoundFrom128To65521) {
    struct BlockCase {
        uint32_t at;
        uint32_t expected;
    };
    const BlockCase cases[] = {
        {128, 128},
        {0x300, 0x300},
        {65521, 65521},         // its variant byte is the window's last
        {65522, kNoMakerBlock},
        {127, kNoMakerBlock},   // inside the header area: not a block
    };
    for (const BlockCase& c : cases) {
        biosimage::Bytes image = biosimage::build({.size = 0x20000, .signOn = "", .patches = {{c.at, {'$', 'K', 'T'}}}});
        EXPECT_EQ(findMakerBlock(image.data(), image.size()), c.expected) << c.at;
    }
}

TEST(ImageMakerBlock, FirstBlockWinsAndAShortImageEndsTheSearch) {
    biosimage::Bytes two = biosimage::build({.maker = MakerBlock{.offset = 0x600, .variant = 2},
                                             .marks = {{0x400, "$KT"}}});
    EXPECT_EQ(findMakerBlock(two.data(), two.size()), 0x400u);
    // A '$' or "$K" that is not a block does not hide one that starts inside it.
    biosimage::Bytes near = biosimage::build({.signOn = "", .marks = {{0x200, "$$K$KT"}}});
    EXPECT_EQ(findMakerBlock(near.data(), near.size()), 0x203u);
    // "$KT" cut by the end of the bytes is no block.
    biosimage::Bytes cut = biosimage::build({.size = 0x800, .signOn = "", .marks = {{0x7FE, "$KT"}},
                                             .checksum = biosimage::Checksum::Untouched});
    EXPECT_EQ(findMakerBlock(cut.data(), cut.size()), kNoMakerBlock);
    EXPECT_EQ(findMakerBlock(cut.data(), 0x7FE), kNoMakerBlock);
}

struct LayoutVariantCase {
    const char* what;
    Image layout;
    uint8_t derived;
    uint8_t board;  // boardVariantOf
};

TEST(ImageVariant, FromMakerBlockOrBuildMarks) {
    const LayoutVariantCase cases[] = {
        {"5046 without marks", {.device = 0x5046}, 0, 0},
        {"514C without marks", {.device = 0x514C}, 1, 1},
        {"5157 qd832", {.device = 0x5157, .marks = {{0x110, "qd832"}}}, 0, 0},
        {"5157 qd867", {.device = 0x5157, .marks = {{0x110, "qd867"}}}, 1, 1},
        {"5157 both: the lower offset", {.device = 0x5157, .marks = {{0x200, "qd832"}, {0x150, "qd867"}}}, 1, 1},
        {"5157 without its marks", {.device = 0x5157, .marks = {{0x110, "4x16"}}}, 0xFF, 0xFF},
        {"5159 8x16", {.device = 0x5159, .marks = {{0x110, "8x16"}}}, 0, 0},
        {"5159 4x16", {.device = 0x5159, .marks = {{0x110, "4x16"}}}, 2, 2},
        {"5159 4x16 with byte 56h '9'", {.device = 0x5159, .marks = {{0x110, "4x16"}}, .patches = {{0x56, {'9'}}}}, 1, 1},
        {"5159 8x16 with byte 56h '9'", {.device = 0x5159, .marks = {{0x110, "8x16"}}, .patches = {{0x56, {'9'}}}}, 0, 0},
        {"5159 4x16 at 200, 8x16 at 150", {.device = 0x5159, .marks = {{200, "4x16"}, {150, "8x16"}}}, 0, 0},
        {"5159 mark at the window's last start", {.device = 0x5159, .marks = {{639, "8x16"}}}, 0, 0},
        {"5159 mark before the window", {.device = 0x5159, .signOn = "", .marks = {{124, "8x16"}}}, 0xFF, 0xFF},
        {"5159 mark after the window", {.device = 0x5159, .marks = {{640, "8x16"}}}, 0xFF, 0xFF},
        {"5159 without marks", {.device = 0x5159}, 0xFF, 0xFF},
        {"unknown device", {.device = 0x4E44}, 0xFF, 0xFF},
        {"no PCI data structure", {.device = 0x5046, .pcir = false}, 0xFF, 0xFF},
        {"structure found by search without the pointer", {.device = 0x5046, .pcirPointer = 0}, 0, 0},
        {"structure past the first 1024 bytes", {.device = 0x5046, .pcirOffset = 0x400}, 0xFF, 0xFF},
        {"maker block wins over marks",
         {.device = 0x5159, .maker = MakerBlock{.variant = 2}, .marks = {{0x110, "8x16"}}}, 0, 2},
        {"maker block of an unknown device", {.device = 0x4E44, .maker = MakerBlock{.variant = 1}}, 0xFF, 1},
    };
    for (const LayoutVariantCase& c : cases) {
        biosimage::Bytes image = biosimage::build(c.layout);
        EXPECT_EQ(deriveVariant(image.data(), image.size()), c.derived) << c.what;
        EXPECT_EQ(boardVariantOf(image.data(), image.size()), c.board) << c.what;
    }
}

TEST(ImageVariant, ReadsNothingOutsideTheBytes) {
    // A "PCIR" whose device ID would lie past the end, and a block at the very
    // end: the missing bytes read as FFh.
    biosimage::Bytes tail = {0x55, 0xAA, 0x01, 'P', 'C', 'I', 'R', 0x46};
    EXPECT_EQ(deriveVariant(tail.data(), tail.size()), 0xFF);
    biosimage::Bytes image = biosimage::build({.size = 0x400, .pcir = false, .signOn = "",
                                               .marks = {{0x3FD, "$KT"}}, .checksum = biosimage::Checksum::Untouched});
    EXPECT_EQ(boardVariantOf(image.data(), image.size()), 0xFF);
    EXPECT_EQ(deriveVariant(nullptr, 0), 0xFF);
    EXPECT_EQ(boardVariantOf(nullptr, 0), 0xFF);
}

TEST(ImageDeviceId, MatchesUnderTheDefinitionsMask) {
    struct MaskCase {
        uint16_t file, card, mask;
        bool matches;
    };
    const MaskCase cases[] = {
        {0x5159, 0x5159, 0xFFFF, true},
        {0x5159, 0x515A, 0xFFFF, false},
        {0x5159, 0x515A, 0xFFF0, true},   // one family of IDs
        {0x5169, 0x515A, 0xFFF0, false},
        {0x1234, 0xABCD, 0x0000, true},   // a mask of 0 matches everything
    };
    for (const MaskCase& c : cases) {
        AsicDef asic;
        asic.deviceMask = c.mask;
        asic.deviceId = uint16_t(c.card & c.mask);
        EXPECT_EQ(deviceIdMatches(c.file, c.card, asic), c.matches) << std::hex << c.file << " " << c.card;
    }
}

}  // namespace
