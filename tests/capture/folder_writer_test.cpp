// The captured folder on the disk: every file written through the folder the
// capture made (a folder swapped for a link afterwards sends nothing
// elsewhere), each file synced before it is closed and the folder, then its
// parent, after them; a failed sync is no success and leaves no folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/machine_file_writer.h"
#include "core/file_replacement.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;

struct Sync {
    std::string path;
    long long size;  // what the file held when it was synced; -1 for a folder
};

// What the seam saw, and what it does on one call.
std::vector<Sync> syncs;
int failingCall = 0;                  // 1-based; 0: none fails
void (*beforeFirstSync)() = nullptr;  // runs once, at the first call

int recordSync(int fd) {
    if (beforeFirstSync != nullptr) {
        auto once = beforeFirstSync;
        beforeFirstSync = nullptr;
        once();
    }
    struct stat info {};
    fstat(fd, &info);
    syncs.push_back({fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(),
                     S_ISDIR(info.st_mode) ? -1 : static_cast<long long>(info.st_size)});
    if (int(syncs.size()) == failingCall) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

class CaptureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        saved = durableFileCalls;
        durableFileCalls.syncFile = recordSync;
        syncs.clear();
        failingCall = 0;
        beforeFirstSync = nullptr;
        CapturedCard card;
        card.function.vendor = 0x1002;
        card.function.device = 0x5159;
        card.ati = AtiCapture{};
        card.ati->part.name = "SST39VF010";
        card.ati->part.image.assign(128 * 1024, 0x5A);
        cards.push_back(card);
    }
    void TearDown() override {
        durableFileCalls = saved;
        beforeFirstSync = nullptr;
    }

    std::string write(const fs::path& folder) { return writeCaptureFolder(folder, cards, copies); }

    DurableFileCalls saved{};
    std::vector<CapturedCard> cards;
    const std::vector<CopiedFile> copies = {{"vevederu.cfg", "asic 5159 FFFF RV100 FFFF 0 0\n"}};
    scenario::Directory work;
};

TEST_F(CaptureFolder, EachFileIsSyncedWholeThenTheFolderThenItsParent) {
    const fs::path twin = work / "twin";
    ASSERT_EQ(write(twin), "");
    const std::string toml = scenario::readFile(twin / "machine.toml");
    ASSERT_EQ(syncs.size(), 5u);
    const std::vector<std::pair<fs::path, long long>> expected = {
        {twin / "card0.rom", 128 * 1024},
        {twin / "vevederu.cfg", static_cast<long long>(copies[0].second.size())},
        {twin / "machine.toml", static_cast<long long>(toml.size())},
        {twin, -1},
        {work.path(), -1},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fs::path(syncs[i].path), fs::canonical(expected[i].first)) << "sync " << i;
        EXPECT_EQ(syncs[i].size, expected[i].second) << "sync " << i;
    }
}

// A sync that fails, of a file or of the folder: the capture is not written,
// and nothing of it is left.
TEST_F(CaptureFolder, FailedSyncIsNoCaptureAndLeavesNoFolder) {
    const struct {
        int call;
        std::string named;
    } cases[] = {{1, "card0.rom"}, {3, "machine.toml"}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        syncs.clear();
        failingCall = c.call;
        const fs::path twin = work / "twin";
        const fs::path named = c.named.empty() ? twin : twin / c.named;
        EXPECT_EQ(write(twin), named.string() + ": " + std::strerror(EIO));
        EXPECT_FALSE(fs::exists(fs::symlink_status(twin)));
    }
}

// Swapped for a link to another folder once the first file is written: the
// rest still goes where the capture made its folder, and under sudo so does
// the change of owner.
fs::path swappedFolder, swapTarget;
void swapFolderForALink() {
    fs::rename(swappedFolder, swappedFolder.string() + ".moved");
    fs::create_symlink(swapTarget, swappedFolder);
}

TEST_F(CaptureFolder, FolderSwappedForALinkSendsNothingElsewhere) {
    const bool root = geteuid() == 0;
    if (root) {
        setenv("SUDO_UID", "65534", 1);
        setenv("SUDO_GID", "65534", 1);
    }
    fs::create_directory(work / "elsewhere");
    swappedFolder = work / "twin";
    swapTarget = work / "elsewhere";
    beforeFirstSync = swapFolderForALink;
    const std::string problem = write(work / "twin");
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(fs::is_empty(work / "elsewhere"));
    const fs::path moved = work / "twin.moved";
    for (const char* name : {"", "card0.rom", "vevederu.cfg", "machine.toml"}) {
        struct stat info {};
        ASSERT_EQ(lstat((moved / name).c_str(), &info), 0) << name;
        if (root) {
            EXPECT_EQ(info.st_uid, 65534u) << name;
        }
    }
}

}  // namespace
