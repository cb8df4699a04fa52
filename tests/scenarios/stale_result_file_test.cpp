// errorid.tmp holds only this run's result: with "-ps" an earlier run's file
// is gone before anything can fail, so a run that ends without reporting
// leaves none for a batch script to misread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/console_lines.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;

using consolelines::kAtiBanner;
const std::string kPlainConfig =
    "asic 5159 FFFF KV7000 FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n";
const std::string kMachine =
    "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\nlink = \"agp\"\n"
    "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\nimage = \"card0.rom\"\n";

TEST(StaleResultFile, RemovedAsSoonAsTheSwitchIsSeen) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool config;
        std::string out;  // after the vendor line
        bool left;        // the old file is still there
    };
    const std::string openError = "Parallel ROM\n\"bad.rom\" File open error.\n\n";
    const Case cases[] = {
        {"a refused flash ends the run", {"-ps", "-nw", "-p", "bad.rom"}, true, openError, false},
        {"the switch after the command", {"-p", "bad.rom", "-nw", "-ps"}, true, openError, false},
        {"no vevederu.cfg", {"-ps", "-v"}, false, "Error opening vevederu.cfg\n", false},
        {"without the switch", {"-nw", "-p", "bad.rom"}, true, openError, true},
    };
    for (const Case& c : cases) {
        scenario::Directory dir;
        dir.write("machine.toml", kMachine);
        if (c.config) dir.write("vevederu.cfg", kPlainConfig);
        dir.write("errorid.tmp", "PASS\n");
        scenario::Result r = dir.run(c.arguments);
        EXPECT_EQ(r.out, kAtiBanner + c.out) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(dir.exists("errorid.tmp"), c.left) << c.what;
    }
}

// Only a file or a link is removed: the link itself (said on stderr), never
// the file it names; a folder, even an empty one, or a FIFO is left and
// reported, and the result is then not written (a FIFO does not hold the run).
TEST(StaleResultFile, OnlyAFileOrALinkIsRemoved) {
    struct Case {
        const char* what;
        void (*plant)(const fs::path& place);
        std::string err;
        bool left;
    };
    const Case cases[] = {
        {"a link", [](const fs::path& p) { fs::create_symlink("keep.txt", p); },
         "tarnvel: errorid.tmp was a symbolic link: the link was removed\n", false},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink("absent.txt", p); },
         "tarnvel: errorid.tmp was a symbolic link: the link was removed\n", false},
        {"an empty folder", [](const fs::path& p) { fs::create_directory(p); },
         "tarnvel: errorid.tmp is a folder: left in place\n", true},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "tarnvel: errorid.tmp is not a regular file: left in place\n", true},
    };
    for (const Case& c : cases) {
        scenario::Directory dir;
        dir.write("machine.toml", kMachine);
        dir.write("vevederu.cfg", kPlainConfig);
        dir.write("keep.txt", "PASS\n");
        c.plant(dir / "errorid.tmp");
        // A refusal that reports its identifier, so the result file is written.
        scenario::Result r = dir.run({"-ps", "-nw", "-p", "bad.rom"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / "errorid.tmp")), c.left) << c.what;
        EXPECT_EQ(dir.read("keep.txt"), "PASS\n") << c.what;
    }
}

}  // namespace
