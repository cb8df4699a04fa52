// tarnvel-capture on the real PC run by an ordinary user: like tarnvel, it
// does not own the machine, says so, ends with status 1 and writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scenario.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

TEST(CaptureWithoutRights, RefusesLikeTheProgram) {
#ifndef TARNVEL_CAPTURE_PATH
    GTEST_SKIP() << "no Linux platform in this build";
#else
    unprivileged::Folder bin, folder;
    ASSERT_FALSE(bin.path().empty() || folder.path().empty()) << unprivileged::noFolderReason();
    const fs::path program = unprivileged::runnableCopy(TARNVEL_CAPTURE_PATH, bin);
    const fs::path out = bin / "stdout", err = bin / "stderr";
    // The output files are opened before the rights are given up, so the
    // run's folder (0755, root's) stays closed to the unprivileged child.
    FILE* outFile = std::fopen(out.c_str(), "w");
    FILE* errFile = std::fopen(err.c_str(), "w");
    ASSERT_TRUE(outFile && errFile);
    const int status = unprivileged::runAsNobody([&] {
        if (dup2(fileno(outFile), STDOUT_FILENO) < 0 || dup2(fileno(errFile), STDERR_FILENO) < 0)
            return unprivileged::kCannotRedirect;
        if (chdir(folder.path().c_str()) != 0) return unprivileged::kCannotEnterFolder;
        execl(program.c_str(), program.c_str(), "twin", static_cast<char*>(nullptr));
        return unprivileged::kCannotStart;
    });
    std::fclose(outFile);
    std::fclose(errFile);
    ASSERT_EQ(unprivileged::setupFailure(status), "");
    EXPECT_EQ(scenario::readFile(out), "Please reboot to DOS and run again.\n");
    EXPECT_EQ(status, 1);
    const std::string reason = scenario::readFile(err);
    EXPECT_EQ(reason.rfind("tarnvel-capture: cannot own the machine: ", 0), 0u) << reason;
    EXPECT_TRUE(fs::is_empty(folder.path()));
#endif
}

}  // namespace
