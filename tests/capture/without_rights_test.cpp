// tarnvel-capture on the real PC run by an ordinary user: like tarnvel, it
// does not own the machine, says so, ends with status 1 and writes nothing.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;

#ifdef TARNVEL_CAPTURE_PATH
bool becomeNobody() {
    passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}
#endif

TEST(CaptureWithoutRights, RefusesLikeTheProgram) {
#ifndef TARNVEL_CAPTURE_PATH
    GTEST_SKIP() << "no Linux platform in this build";
#else
    // A copy in a folder of its own: the build folder may be closed to user nobody.
    scenario::Directory bin, folder;
    const fs::path program = bin / "tarnvel-capture";
    fs::copy_file(TARNVEL_CAPTURE_PATH, program);
    chmod(bin.path().c_str(), 0755);
    chmod(program.c_str(), 0755);
    chmod(folder.path().c_str(), 0755);
    const fs::path out = bin / "stdout", err = bin / "stderr";
    pid_t child = fork();
    if (child == 0) {
        // The output files are opened before the rights are given up.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(95);
        if (geteuid() == 0 && !becomeNobody()) _exit(97);
        if (chdir(folder.path().c_str()) != 0) _exit(96);
        execl(program.c_str(), program.c_str(), "twin", static_cast<char*>(nullptr));
        _exit(94);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == 97 || status == 96 || status == 94)
        GTEST_SKIP() << "user nobody cannot start " << program << " in " << folder.path() << " (" << status << ")";
    EXPECT_EQ(scenario::readFile(out), "Please reboot to DOS and run again.\n");
    EXPECT_EQ(status, 1);
    const std::string reason = scenario::readFile(err);
    EXPECT_EQ(reason.rfind("tarnvel-capture: cannot own the machine: ", 0), 0u) << reason;
    EXPECT_TRUE(fs::is_empty(folder.path()));
#endif
}

}  // namespace
