// `sudo tarnvel-capture twin` is followed by a rehearsal without rights in
// twin: the folder and its files go to the user sudo names, or the user
// cannot copy the new BIOS file in nor have the flash written back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/capture/capture_run.h"

namespace capture_test {
namespace {

constexpr unsigned kUser = 65534;

struct OwnerCase {
    const char* name;
    std::optional<std::string> sudoUid, sudoGid;
    unsigned uid, gid;  // the owner the captured files must have
};

const OwnerCase kOwnerCases[] = {
    {"GivenToTheSudoUser", "65534", "65534", kUser, kUser},
    {"UserWithoutGroupKeepsRootsGroup", "65534", std::nullopt, kUser, 0},
    {"NoSudoStaysRoots", std::nullopt, std::nullopt, 0, 0},
    {"SudoByRootStaysRoots", "0", "0", 0, 0},
    {"MalformedUserStaysRoots", "65534x", "65534", 0, 0},
    {"EmptyUserStaysRoots", "", "65534", 0, 0},
};

void setOrClear(const char* variable, const std::optional<std::string>& value) {
    if (value) setenv(variable, value->c_str(), 1);
    else unsetenv(variable);
}

class CaptureOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(CaptureOwner, FolderAndFilesBelongToWhoAskedForThem) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files away";
    const OwnerCase& c = GetParam();
    scenario::Directory folder;
    copyExample(folder, "agp-parallel");
    setOrClear("SUDO_UID", c.sudoUid);
    setOrClear("SUDO_GID", c.sudoGid);
    const scenario::Result capture = runCapture(folder, {"twin"});
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    ASSERT_EQ(capture.status, 0) << capture.out << capture.err;
    for (const char* name : {"", "machine.toml", "card0.rom", "vevederu.cfg"}) {
        struct stat info {};
        ASSERT_EQ(lstat((folder / "twin" / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, c.uid) << name;
        EXPECT_EQ(info.st_gid, c.gid == 0 ? getegid() : c.gid) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureOwner, ::testing::ValuesIn(kOwnerCases), testName);

}  // namespace
}  // namespace capture_test
