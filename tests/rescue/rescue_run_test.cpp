// tarnvel-rescue-run with stand-ins for tarnvel and tarnvel-capture: shell
// scripts that print their arguments, whether they run on a terminal, and
// end with a status their first argument chooses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/scenario.h"

namespace {

using scenario::Directory;
using scenario::shellQuote;

const char* kStandIn =
    "#!/bin/sh\n"
    "echo \"$(basename \"$0\") got $*\"\n"
    "[ -t 0 ] && [ -t 1 ] && echo 'on a terminal'\n"
    "case \"$1\" in\n"
    "  -i) exit 1 ;;\n"                 // the list: adapter 1 is active
    "  -x) exit 3 ;;\n"
    "  -n) printf 'no line end'; exit 5 ;;\n"
    "  -k) kill -TERM $$ ;;\n"
    "esac\n";

struct Stick {
    Directory dir;
    Stick() {
        for (const char* name : {"tarnvel", "capture"}) {
            dir.write(name, kStandIn);
            chmod((dir / name).c_str(), 0755);
        }
    }
    int run(const std::string& arguments) const {
        std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(RESCUE_RUN_PATH) +
                              " " + arguments + " </dev/null >console.txt 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    int runFile(const std::string& commands) const {
        dir.write("TARNVEL.TXT", commands);
        return run("file TARNVEL.TXT TARNVEL.LOG ./tarnvel ./capture");
    }
};

TEST(RescueRun, TheCommandFileStopsAtTheFirstLineThatFails) {
    Stick stick;
    EXPECT_EQ(stick.runFile("\xEF\xBB\xBF# save, then flash\r\n-i\r\ncapture twin\r\n-x new.rom\r\n-s after.rom\r\n"),
              1);
    const std::string log =
        "$ tarnvel -i\r\ntarnvel got -i\r\non a terminal\r\n[status 1]\r\n"
        "$ tarnvel-capture twin\r\ncapture got twin\r\non a terminal\r\n[status 0]\r\n"
        "$ tarnvel -x new.rom\r\ntarnvel got -x new.rom\r\non a terminal\r\n[status 3]\r\n"
        "TARNVEL.TXT line 4 (-x new.rom) failed with status 3: the lines after it are not run.\r\n";
    EXPECT_EQ(stick.dir.read("TARNVEL.LOG"), log);
    EXPECT_EQ(stick.dir.read("console.txt"),
              "$ tarnvel -i\r\ntarnvel got -i\r\non a terminal\r\n"
              "$ tarnvel-capture twin\r\ncapture got twin\r\non a terminal\r\n"
              "$ tarnvel -x new.rom\r\ntarnvel got -x new.rom\r\non a terminal\r\n"
              "\r\nTARNVEL.TXT line 4 (-x new.rom) failed with status 3: the lines after it are not run.\r\n");
}

TEST(RescueRun, AFileThatRunsThroughEndsWithZeroAndAppendsToTheLog) {
    Stick stick;
    stick.dir.write("TARNVEL.LOG", "earlier\r\n");
    EXPECT_EQ(stick.runFile("-s backup.rom\n\n-c\n"), 0);
    EXPECT_EQ(stick.dir.read("TARNVEL.LOG"),
              "earlier\r\n"
              "$ tarnvel -s backup.rom\r\ntarnvel got -s backup.rom\r\non a terminal\r\n[status 0]\r\n"
              "$ tarnvel -c\r\ntarnvel got -c\r\non a terminal\r\n[status 0]\r\n");
}

TEST(RescueRun, AMissingCommandFileRunsNothing) {
    Stick stick;
    EXPECT_EQ(stick.run("file NONE.TXT TARNVEL.LOG ./tarnvel ./capture"), 2);
    EXPECT_NE(stick.dir.read("console.txt").find("cannot read NONE.TXT"), std::string::npos);
    EXPECT_EQ(stick.dir.read("TARNVEL.LOG"), "");
}

struct SingleRunCase {
    const char* arguments;
    int status;
    const char* log;
};

const SingleRunCase kSingleRuns[] = {
    {"-c", 0, "$ tarnvel -c\r\ntarnvel got -c\r\non a terminal\r\n[status 0]\r\n"},
    {"-n", 5, "$ tarnvel -n\r\ntarnvel got -n\r\non a terminal\r\nno line end\r\n[status 5]\r\n"},
    {"-k", 128 + 15, "$ tarnvel -k\r\ntarnvel got -k\r\non a terminal\r\n[status 143]\r\n"},
};

TEST(RescueRun, ARunAtThePromptIsLoggedAndKeepsItsStatus) {
    for (const SingleRunCase& c : kSingleRuns) {
        Stick stick;
        EXPECT_EQ(stick.run(std::string("run TARNVEL.LOG tarnvel ./tarnvel ") + c.arguments), c.status) << c.arguments;
        EXPECT_EQ(stick.dir.read("TARNVEL.LOG"), c.log) << c.arguments;
    }
}

TEST(RescueRun, AProgramThatCannotStartIs127) {
    Stick stick;
    EXPECT_EQ(stick.run("run TARNVEL.LOG tarnvel ./missing -i"), 127);
    EXPECT_EQ(stick.dir.read("TARNVEL.LOG"),
              "$ tarnvel -i\r\nrescue: cannot run ./missing: No such file or directory\r\n[status 127]\r\n");
}

}  // namespace
