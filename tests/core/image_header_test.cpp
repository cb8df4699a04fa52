// The ROM header check and the two checksums, on images built by the
// project's image builder.
#include <gtest/gtest.h>

#include <numeric>

#include "image/bios_image.h"
#include "tools/bios_image_builder.h"

namespace {

using biosimage::Bytes;

Bytes withByte(Bytes image, size_t offset, uint8_t value) {
    image[offset] = value;
    return image;
}

struct HeaderCase {
    const char* what;
    Bytes image;
    int expected;
};

TEST(ImageHeader, CheckImageResults) {
    Bytes good = biosimage::build({.size = 0x8000});
    Bytes unsummed = biosimage::build({.size = 0x8000, .checksum = biosimage::Checksum::Broken});
    const HeaderCase cases[] = {
        {"valid", good, 0},
        {"byte 0 wrong, byte 1 right", withByte(good, 0, 0x56), 1},
        {"byte 0 wrong whatever byte 1 holds", withByte(withByte(good, 0, 0x00), 1, 0x00), 1},
        {"byte 1 wrong", withByte(good, 1, 0xAB), 2},
        {"length byte 0 with a good signature", withByte(good, 2, 0), 3},
        {"sum not 0", unsummed, 4},
        {"a byte changed after the sum was made", withByte(good, 0x1000, good[0x1000] ^ 1), 4},
        // Bytes past the declared length are not summed.
        {"a byte past the declared length", withByte(biosimage::build({.size = 0x8000, .lengthByte = 0x20}), 0x5000, 0), 0},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(checkImage(c.image.data(), c.image.size()), c.expected) << c.what;
}

TEST(ImageHeader, FullSizeImageSummingToZeroIsValid) {
    Bytes image = biosimage::build({.size = 0x10000});
    ASSERT_EQ(image[2], 0x80);
    ASSERT_EQ(std::accumulate(image.begin(), image.end(), 0u) % 256, 0u);
    EXPECT_EQ(checkImage(image.data(), image.size()), 0);
}

TEST(ImageHeader, ShortBufferReadsAsFilledWithFF) {
    // The flash command reads a file shorter than its declared length into a
    // buffer filled with FFh; the builder's checksum counts the same tail.
    Bytes image = biosimage::build({.size = 0x3000, .lengthByte = 0x20});
    EXPECT_EQ(checkImage(image.data(), image.size()), 0);
    // Cut after the signature: the length byte and all that follows read FFh.
    EXPECT_EQ(checkImage(image.data(), 2), 4);
    EXPECT_EQ(checkImage(image.data(), 0), 1);
}

TEST(ImageHeader, FillChecksumAddsFFUpTo64K) {
    struct FillCase {
        uint8_t lengthByte;
        uint32_t fillPositions;
    };
    const FillCase cases[] = {{0x10, 57344}, {0x20, 49152}, {0x80, 0}, {0xFF, 0}};
    for (const FillCase& c : cases) {
        Bytes image = biosimage::build({.size = 0x20000, .lengthByte = c.lengthByte, .fill = 0x5A});
        uint32_t declared = uint32_t(c.lengthByte) * 512;
        uint32_t expected = std::accumulate(image.begin(), image.begin() + declared, 0u) + c.fillPositions * 0xFF;
        EXPECT_EQ(fillChecksum(image.data(), image.size()), uint16_t(expected)) << int(c.lengthByte);
    }
}

TEST(ImageHeader, FillChecksumOfAnErasedRomAndOfAZeroLength) {
    Bytes erased(0x10000, 0xFF);  // length byte FFh: 130,560 bytes of FFh
    EXPECT_EQ(fillChecksum(erased.data(), erased.size()), uint16_t(130560u * 0xFF));
    Bytes empty = withByte(biosimage::build({.size = 0x1000}), 2, 0);
    EXPECT_EQ(fillChecksum(empty.data(), empty.size()), uint16_t(65536u * 0xFF));
}

}  // namespace
