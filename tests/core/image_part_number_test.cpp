// The BIOS part number behind the information header, and the family and
// revision derived from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/bios_image.h"
#include "tools/bios_image_builder.h"

namespace {

std::string partNumberOf(const biosimage::Bytes& image, bool& found) {
    char partNumber[kPartNumberSize];
    std::memset(partNumber, 'x', sizeof partNumber);
    found = findPartNumber(image.data(), image.size(), partNumber);
    return partNumber;
}

struct PartCase {
    const char* what;
    biosimage::Image layout;
    bool found;
    const char* partNumber;
};

TEST(ImagePartNumber, FindsTheFirst113InTheText) {
    const PartCase cases[] = {
        {"plain", {.partNumber = "113-50501-102"}, true, "113-50501-102"},
        {"inside a longer text",
         {.partText = "BK-KESTROVA 113-A12345-101 R3 113-99999-999"}, true, "113-A12345-10"},
        {"stops early at the NUL", {.partText = "P/N 113-5"}, true, "113-5"},
        {"no 113- in the text", {.partText = "BK-KESTROVA 114-50501-102"}, false, ""},
        {"113- only after the NUL", {.patches = {{biosimage::kPartTextOffset, {'A', 0, '1', '1', '3', '-', '5'}}}},
         false, ""},
        {"an empty text", {.partNumber = ""}, false, ""},
        {"header moved", {.infoHeaderOffset = 0x1000, .partTextOffset = 0x1100}, true, "113-50501-102"},
    };
    for (const PartCase& c : cases) {
        bool found = false;
        EXPECT_EQ(partNumberOf(biosimage::build(c.layout), found), c.partNumber) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
    }
}

TEST(ImagePartNumber, MalformedPointersAndTextsFindNothing) {
    const uint32_t size = 0x1000;
    const std::string text = "113-50501-102";
    const PartCase cases[] = {
        {"header pointer past the end", {.size = size, .infoHeaderOffset = 0x2000}, false, ""},
        {"text pointer word itself past the end", {.size = size, .infoHeaderOffset = uint16_t(size - 0x13)}, false, ""},
        {"text pointer past the end", {.size = size, .partTextOffset = 0x8000}, false, ""},
        // The text fills the image up to its last byte and has no NUL.
        {"text without NUL at the end",
         {.size = size, .partTextTerminated = false, .partTextOffset = uint16_t(size - text.size()),
          .checksum = biosimage::Checksum::Untouched},
         false, ""},
    };
    for (const PartCase& c : cases) {
        bool found = true;
        EXPECT_EQ(partNumberOf(biosimage::build(c.layout), found), c.partNumber) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
    }
    bool found = true;
    biosimage::Bytes tiny = {0x55, 0xAA, 0x01};
    EXPECT_EQ(partNumberOf(tiny, found), "");
    EXPECT_FALSE(found);
}

struct RevisionCase {
    const char* partNumber;
    const char* family;
    const char* digits;
    uint32_t revision;
};

TEST(ImagePartNumber, FamilyAndRevision) {
    const RevisionCase cases[] = {
        {"113-50501-102", "113-505", "0000000010102", 10102},
        {"113-50501-101", "113-505", "0000000010101", 10101},  // older by one
        {"113-50501-1A2", "113-505", "00000000101A2", 101},    // reading stops at the letter
        {"113-A12345-10", "113-A12", "0000000345010", 345010},
        {"113-5", "113-5", "0000000", 0},
        {"", "", "0000000", 0},
    };
    for (const RevisionCase& c : cases) {
        char family[kPartFamilySize];
        char digits[kPartNumberSize];
        partFamily(c.partNumber, family);
        revisionDigits(c.partNumber, digits);
        EXPECT_STREQ(family, c.family) << c.partNumber;
        EXPECT_STREQ(digits, c.digits) << c.partNumber;
        EXPECT_EQ(partRevision(c.partNumber), c.revision) << c.partNumber;
    }
}

TEST(ImagePartNumber, FillsTheImageRecord) {
    biosimage::Bytes bytes = biosimage::build({.partText = "x 113-50501-102"});
    BiosImage image;
    ASSERT_TRUE(allocateImage(image, kFlashImageSize));
    std::memcpy(image.bytes.get(), bytes.data(), bytes.size());
    image.size = uint32_t(bytes.size());
    EXPECT_TRUE(findPartNumber(image));
    EXPECT_STREQ(image.partNumber, "113-50501-102");
    EXPECT_STREQ(image.partFamily, "113-505");
    EXPECT_EQ(image.partRevision, 10102u);

    BiosImage none;
    ASSERT_TRUE(allocateImage(none, 16));
    EXPECT_FALSE(findPartNumber(none));
    EXPECT_STREQ(none.partNumber, "");
    EXPECT_STREQ(none.partFamily, "");
    EXPECT_EQ(none.partRevision, 0u);
}

}  // namespace
