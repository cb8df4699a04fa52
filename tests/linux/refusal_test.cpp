// tarnvel run by an ordinary user: it does not own the machine, so it prints
// the banner and the refusal and ends with status 1, touching nothing.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/linux/linux_fixture.h"
#include "tests/support/unprivileged.h"

namespace linux_test {
namespace {

struct RunResult {
    std::string out, err;
    int status = -1;
};

// Runs `program` as user nobody in `folder` with stdout and stderr into
// files there.
RunResult runUnprivileged(const fs::path& program, const fs::path& folder,
                          const std::vector<std::string>& arguments) {
    const fs::path out = folder / ".stdout", err = folder / ".stderr";
    RunResult run;
    run.status = unprivileged::runAsNobody([&] {
        if (chdir(folder.c_str()) != 0) return unprivileged::kCannotEnterFolder;
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            return unprivileged::kCannotRedirect;
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return unprivileged::kCannotStart;
    });
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

TEST(RefusalTest, WithoutOwnershipTheProgramAsksForDos) {
    unprivileged::Folder bin, folder(0777);  // the unprivileged child writes its output here
    ASSERT_FALSE(bin.path().empty() || folder.path().empty()) << unprivileged::noFolderReason();
    const fs::path program = unprivileged::runnableCopy(TARNVEL_PATH, bin);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-p", "BIOS.ROM"}, std::vector<std::string>{}}) {
        RunResult run = runUnprivileged(program, folder.path(), arguments);
        ASSERT_EQ(unprivileged::setupFailure(run.status), "");
        EXPECT_EQ(run.out, "\nKestrova Flash Utility V1.1\nPlease reboot to DOS and run again.\n");
        EXPECT_EQ(run.status, 1);
        // The reason goes to stderr, away from the console text.
        EXPECT_EQ(run.err.rfind("tarnvel: cannot own the machine: ", 0), 0u) << run.err;
        EXPECT_TRUE(fs::is_empty(folder.path())) << "the refusal wrote files";
    }
}

}  // namespace
}  // namespace linux_test
