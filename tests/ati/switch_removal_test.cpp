// Switches are taken off the command line wherever they stand, before the
// command word is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ati/commands/ati_commands.h"
#include "core/run_options.h"

namespace {

struct RemovalCase {
    std::vector<std::string> line;  // after the program name
    std::vector<std::string> left;
    RunOptions flags;
};

RunOptions flags(bool ps, bool nw, bool d, bool f) {
    RunOptions o;
    o.writeResultFile = ps;
    o.noWait = nw;
    o.debugTrace = d;
    o.overrideChecks = f;
    return o;
}

const RemovalCase kRemovalCases[] = {
    {{"-p", "-ps", "BIOS.ROM"}, {"-p", "BIOS.ROM"}, flags(true, false, false, false)},
    {{"-p", "BIOS.ROM", "-ps"}, {"-p", "BIOS.ROM"}, flags(true, false, false, false)},
    {{"-d", "-d", "-f", "-s", "x", "-nw"}, {"-s", "x"}, flags(false, true, true, true)},
    {{"-d"}, {}, flags(false, false, true, false)},
    {{"-PS", "-D", "-p"}, {"-PS", "-D", "-p"}, flags(false, false, false, false)},  // case-sensitive
    {{"-pm", "-bndn", "file", "r"}, {"-pm", "-bndn", "file", "r"}, flags(false, false, false, false)},
};

TEST(SwitchRemoval, TakesSwitchesAnywhereAndLeavesTheRest) {
    for (const RemovalCase& c : kRemovalCases) {
        runOptions = RunOptions{};
        std::vector<std::string> storage = {"tarnvel"};
        storage.insert(storage.end(), c.line.begin(), c.line.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = removeSwitches(int(storage.size()), argv.data());
        std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
        std::string line;
        for (const std::string& s : c.line) line += s + " ";
        EXPECT_EQ(left, c.left) << line;
        EXPECT_EQ(argv[argc], nullptr) << line;  // positions past the count are absent
        EXPECT_EQ(runOptions.writeResultFile, c.flags.writeResultFile) << line;
        EXPECT_EQ(runOptions.noWait, c.flags.noWait) << line;
        EXPECT_EQ(runOptions.debugTrace, c.flags.debugTrace) << line;
        EXPECT_EQ(runOptions.overrideChecks, c.flags.overrideChecks) << line;
    }
}

}  // namespace
