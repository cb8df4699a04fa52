// vevederu.cfg values no part or flash procedure could mean: negative counts
// are dropped as fields that do not convert, and a page size whose segments
// would reach past the ROM window is one the flash command refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ati/commands/flash_parallel_write.h"
#include "ati/config/ati_config.h"
#include "core/run_options.h"
#include "tests/support/program_records.h"

namespace {

void parse(const std::string& text) {
    resetProgramRecords();
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(file, nullptr);
    parseAtiConfig(file);
    std::fclose(file);
}

TEST(ConfigBadValues, NegativeCountsAreDropped) {
    struct Case { const char* text; uint16_t repeat, delay; };
    const Case cases[] = {
        {"repeat -1\ndelay -1\n", 1, 1},
        {"repeat 3\nrepeat -2\ndelay 4\ndelay -65535\n", 3, 4},  // the earlier value stays
        {"repeat -0\ndelay 0\n", 1, 0},                          // -0 is 0: a repeat of 0 becomes 1
        {"repeat 65535\ndelay 2\n", 65535, 2},
    };
    for (const Case& c : cases) {
        parse(c.text);
        EXPECT_EQ(atiConfig.programRepeat, c.repeat) << c.text;
        EXPECT_EQ(atiConfig.programDelay, c.delay) << c.text;
    }
}

TEST(ConfigBadValues, PageSizesTheWindowCannotHold) {
    struct Case { const char* line; bool fits; };
    const Case cases[] = {
        {"rom 07BF P 20000 0", true},           // byte programming
        {"rom 07BF P 20000 128", true},
        {"rom 07BF P 20000 131072", true},      // one segment, the whole window
        {"rom 07BF P 20000 131073", false},
        {"rom 07BF P 20000 65537", false},      // the second segment ends past the window
        {"rom 07BF P 10000 100000", true},      // a 64 KB part: one segment, inside
        {"rom 07BF P 20000 100000", false},
        {"rom 07BF P 40000 128", true},         // a part larger than the window: segments stop at it
        {"rom 07BF P 20000 -1", false},
        {"rom 07BF P 20000 2147483647", false},
    };
    for (const Case& c : cases) {
        parse(c.line);
        ASSERT_EQ(atiConfig.romCount, 1) << c.line;
        EXPECT_EQ(segmentsFitWindow(atiConfig.roms[0]), c.fits) << c.line;
    }
}

}  // namespace
