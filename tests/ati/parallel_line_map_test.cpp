// The line map of boards with remapped ROM lines: the worked values of the
// board's wiring, the inverse data tables and the identity map.
#include <gtest/gtest.h>

#include "ati/flash/parallel/parallel_flash.h"

namespace {

struct MappedAddress {
    uint32_t chip;
    uint32_t window;
};

TEST(ParallelLineMap, RemappedAddressesLandOnTheWiredPins) {
    setRomLineMap(1);
    EXPECT_EQ(romLineRemap, 1);
    const MappedAddress cases[] = {
        {0x5555, 0x2DAA},
        {0x2AAA, 0xC255},
        {0x0000, 0x0000},
        {0x0001, 0x0400},
        {0xFFFF, 0xFFFF},
        {0x15555, 0x12DAA},  // bits 16 and up pass straight
    };
    for (const MappedAddress& c : cases)
        EXPECT_EQ(mappedOffset(c.chip), c.window) << std::hex << "chip address " << c.chip;
}

TEST(ParallelLineMap, RemappedCommandBytesGoOutPermuted) {
    setRomLineMap(1);
    EXPECT_EQ(dataWriteMap[0xAA], 0xD2);
    EXPECT_EQ(dataWriteMap[0x55], 0x2D);
    EXPECT_EQ(dataWriteMap[0x90], 0x48);
    EXPECT_EQ(dataWriteMap[0xF0], 0x78);
}

TEST(ParallelLineMap, ReadTableUndoesTheWriteTable) {
    setRomLineMap(1);
    bool permutes = false;
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(dataReadMap[dataWriteMap[v]], v) << "value " << v;
        EXPECT_EQ(dataWriteMap[dataReadMap[v]], v) << "bus byte " << v;
        if (dataWriteMap[v] != v) permutes = true;
    }
    EXPECT_TRUE(permutes);
}

TEST(ParallelLineMap, RemappedAddressesAreAPermutation) {
    setRomLineMap(1);
    std::vector<bool> seen(0x10000, false);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        uint32_t w = mappedOffset(a);
        ASSERT_LT(w, 0x10000u);
        ASSERT_FALSE(seen[w]) << std::hex << "window offset " << w << " reached twice";
        seen[w] = true;
    }
}

TEST(ParallelLineMap, IdentityMapChangesNothing) {
    setRomLineMap(1);
    setRomLineMap(0);
    EXPECT_EQ(romLineRemap, 0);
    for (uint32_t a : {0x0u, 0x1u, 0x5555u, 0x2AAAu, 0xFFFFu, 0x1ABCDu}) EXPECT_EQ(mappedOffset(a), a);
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(dataWriteMap[v], v);
        EXPECT_EQ(dataReadMap[v], v);
    }
}

}  // namespace
