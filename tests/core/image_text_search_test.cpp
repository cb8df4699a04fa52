// The search for a text in an image's bytes: the first start in the range
// at which the whole text lies inside the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/bios_image.h"

namespace {

TEST(ImageTextSearch, FirstWholeTextInTheRange) {
    const std::string bytes = "xPCIxPCIRyyPCIR--PCI";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    struct Case {
        const char* what;
        size_t size, first, end;
        const char* text;
        long expected;
    };
    const Case cases[] = {
        {"the first of two", bytes.size(), 0, bytes.size(), "PCIR", 5},
        {"the range starting past the first", bytes.size(), 6, bytes.size(), "PCIR", 11},
        {"a start at end - 1 counts", bytes.size(), 0, 6, "PCIR", 5},
        {"a start at end does not", bytes.size(), 0, 5, "PCIR", -1},
        {"a text running past the bytes", bytes.size(), 15, 100, "PCIR", -1},
        {"a text ending at the last byte", bytes.size(), 15, 100, "PCI", 17},
        {"bytes cut short", 8, 0, 100, "PCIR", -1},
        {"a range past the bytes", bytes.size(), 40, 100, "PCIR", -1},
        {"an empty range", bytes.size(), 5, 5, "PCIR", -1},
        {"no bytes", 0, 0, 100, "PCIR", -1},
        {"an empty text at the first start", bytes.size(), 3, 10, "", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findTextBetween(data, c.size, c.first, c.end, c.text), c.expected) << c.what;
        // The same as trying every start.
        long tried = -1;
        for (size_t at = c.first; at < c.end && tried < 0; ++at)
            if (textAt(data, c.size, at, c.text)) tried = long(at);
        EXPECT_EQ(tried, c.expected) << c.what;
    }
}

}  // namespace
