#include <gtest/gtest.h>

#include "rescue/run_success.h"

namespace {

struct SuccessCase {
    std::vector<std::string> words;
    int status;
    bool success;
};

const SuccessCase kCases[] = {
    {{"-i"}, 0, true},                       // adapter 0 is the active one
    {{"-i"}, 3, true},                       // adapter 3 is
    {{"/I"}, 9, true},                       // none is marked active
    {{"-d", "-i"}, 31, true},
    {{"-i"}, 81, false},                     // a serial flash stayed busy
    {{"-i"}, 124, false},
    {{"-p", "new.rom"}, 0, true},
    {{"-p", "new.rom"}, 2, true},            // "Rom already programmed."
    {{"-nw", "-ps", "-P", "new.rom"}, 2, true},
    {{"-pm", "1", "new.rom"}, 2, true},
    {{"/pi", "new.rom"}, 0, true},
    {{"-u", "new.rom"}, 2, true},
    {{"-p", "new.rom"}, 1, false},
    {{"-p", "new.rom"}, 3, false},           // access set-up failed five times
    {{"-p", "new.rom"}, 81, false},
    {{"-PM", "1", "new.rom"}, 2, false},     // not a flash command: the usage
    {{"-s", "backup.rom"}, 0, true},
    {{"-s", "backup.rom"}, 2, false},        // only a flash may find its image there
    {{"-c"}, 1, false},
    {{"-f"}, 1, false},
    {{"capture", "twin"}, 0, true},
    {{"capture", "twin"}, 2, false},
    {{"capture", "-i"}, 3, false},           // tarnvel-capture's, not the list's
};

TEST(RunSuccess, StatusesThatMeanTheCommandDidItsJob) {
    for (const SuccessCase& c : kCases) {
        std::string line;
        for (const std::string& w : c.words) line += w + " ";
        EXPECT_EQ(countsAsSuccess(c.words, c.status), c.success) << line << "status " << c.status;
    }
}

}  // namespace
