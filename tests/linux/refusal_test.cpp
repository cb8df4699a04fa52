// tarnvel run by an ordinary user: it does not own the machine, so it prints
// the banner and the refusal and ends with status 1, touching nothing.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

struct RunResult {
    std::string out, err;
    int status = -1;
};

// Runs tarnvel in `folder` with stdout and stderr into files there. As root
// the child first becomes user nobody, which has none of the rights.
RunResult runUnprivileged(const fs::path& folder, const std::vector<std::string>& arguments) {
    const fs::path out = folder / ".stdout", err = folder / ".stderr";
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            passwd* nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(97);
        }
        if (chdir(folder.c_str()) != 0) _exit(96);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(95);
        std::vector<char*> argv = {const_cast<char*>(TARNVEL_PATH)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TARNVEL_PATH, argv.data());
        _exit(94);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    RunResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

TEST(RefusalTest, WithoutOwnershipTheProgramAsksForDos) {
    TempFolder folder;
    // The unprivileged child must be able to write its output here.
    chmod(folder.path().c_str(), 0777);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-p", "BIOS.ROM"}, std::vector<std::string>{}}) {
        RunResult run = runUnprivileged(folder.path(), arguments);
        EXPECT_EQ(run.out, "\nKestrova Flash Utility V1.1\nPlease reboot to DOS and run again.\n");
        EXPECT_EQ(run.status, 1);
        // The reason goes to stderr, away from the console text.
        EXPECT_EQ(run.err.rfind("tarnvel: cannot own the machine: ", 0), 0u) << run.err;
        EXPECT_TRUE(fs::is_empty(folder.path())) << "the refusal wrote files";
    }
}

}  // namespace
}  // namespace linux_test
