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

// Becomes user nobody, which has none of the rights; false when it cannot.
bool becomeNobody() {
    passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0;
}

// Runs `program` in `folder` with stdout and stderr into files there. As
// root the child first becomes user nobody.
RunResult runUnprivileged(const fs::path& program, const fs::path& folder,
                          const std::vector<std::string>& arguments) {
    const fs::path out = folder / ".stdout", err = folder / ".stderr";
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && !becomeNobody()) _exit(97);
        if (chdir(folder.c_str()) != 0) _exit(96);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(95);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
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

// Whether the unprivileged child can start `program` and write in `folder`.
bool reachable(const fs::path& program, const fs::path& folder) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && !becomeNobody()) _exit(1);
        _exit(access(program.c_str(), X_OK) == 0 && access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

TEST(RefusalTest, WithoutOwnershipTheProgramAsksForDos) {
    // The build folder may lie where user nobody cannot enter (a home
    // folder of mode 700): it runs a copy placed in a folder of its own.
    TempFolder bin, folder;
    fs::path program = bin.path() / "tarnvel";
    fs::copy_file(TARNVEL_PATH, program);
    chmod(bin.path().c_str(), 0755);
    chmod(program.c_str(), 0755);
    // The unprivileged child must be able to write its output here.
    chmod(folder.path().c_str(), 0777);
    if (!reachable(program, folder.path()))
        GTEST_SKIP() << "user nobody cannot reach " << program << " or write in " << folder.path()
                     << " (the temporary folder's parents are closed to it)";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-p", "BIOS.ROM"}, std::vector<std::string>{}}) {
        RunResult run = runUnprivileged(program, folder.path(), arguments);
        EXPECT_EQ(run.out, "\nKestrova Flash Utility V1.1\nPlease reboot to DOS and run again.\n");
        EXPECT_EQ(run.status, 1);
        // The reason goes to stderr, away from the console text.
        EXPECT_EQ(run.err.rfind("tarnvel: cannot own the machine: ", 0), 0u) << run.err;
        EXPECT_TRUE(fs::is_empty(folder.path())) << "the refusal wrote files";
    }
}

}  // namespace
}  // namespace linux_test
