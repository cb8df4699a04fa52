// A failed write must never destroy the file it replaces; links are followed
// to the file they name and devices are written in place.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_replacement.h"
#include "tests/support/scenario.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using scenario::Directory;
using scenario::readFile;
using scenario::writeFile;

bool writeAll(const char* name, const std::string& bytes) {
    FileReplacement r;
    if (!openReplacement(r, name)) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), r.file);
    return commitReplacement(r);
}

// Only the files a test expects: no temporary file left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacement, WritesNewAndExistingFilesKeepingPermissions) {
    Directory dir;
    std::string newName = (dir / "new.rom").string();
    ASSERT_TRUE(writeAll(newName.c_str(), "fresh"));
    EXPECT_EQ(readFile(newName), "fresh");

    std::string oldName = (dir / "old.rom").string();
    writeFile(oldName, std::string(8192, 'o'));
    fs::permissions(oldName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeAll(oldName.c_str(), "replaced"));
    EXPECT_EQ(readFile(oldName), "replaced");
    EXPECT_EQ(fs::status(oldName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"new.rom", "old.rom"}));
}

TEST(FileReplacement, FollowsLinksToTheFileTheyName) {
    Directory dir;
    fs::create_directory(dir / "store");
    writeFile(dir / "store" / "card.rom", "old");
    fs::create_symlink("store/card.rom", dir / "link.rom");        // relative to the link's folder
    fs::create_symlink("link.rom", dir / "link2.rom");             // a chain of two
    fs::create_symlink("store/absent.rom", dir / "dangling.rom");  // names a file still to be made

    ASSERT_TRUE(writeAll((dir / "link2.rom").c_str(), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.rom"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2.rom"));
    EXPECT_EQ(readFile(dir / "store" / "card.rom"), "new");

    ASSERT_TRUE(writeAll((dir / "dangling.rom").c_str(), "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.rom"));
    EXPECT_EQ(readFile(dir / "store" / "absent.rom"), "made");
    EXPECT_EQ(namesIn(dir / "store"), (std::vector<std::string>{"absent.rom", "card.rom"}));
}

TEST(FileReplacement, RefusesWhatCannotBeCreated) {
    Directory dir;
    fs::create_symlink("loop.b", dir / "loop.a");
    fs::create_symlink("loop.a", dir / "loop.b");
    struct Case { std::string name; int error; };
    const Case cases[] = {
        {(dir / "loop.a").string(), ELOOP},
        {(dir / "no-folder" / "x.rom").string(), ENOENT},
        {dir.path().string(), EISDIR},  // a folder is opened in place and fails
    };
    for (const Case& c : cases) {
        FileReplacement r;
        errno = 0;
        EXPECT_FALSE(openReplacement(r, c.name.c_str())) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        EXPECT_EQ(r.file, nullptr) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "loop.a"));
}

// The user's own backup made read-only. Root may write any file, so the
// attempt runs as an ordinary user.
TEST(FileReplacement, FileTheUserMayNotWriteIsKept) {
    unprivileged::Folder dir(0777);
    ASSERT_FALSE(dir.path().empty()) << unprivileged::noFolderReason();
    const std::string name = (dir / "kept.rom").string();
    constexpr int kReplaced = 100;
    const int status = unprivileged::runAsNobody([&] {
        writeFile(name, "old");
        if (chmod(name.c_str(), 0400) != 0) return 1;
        FileReplacement r;
        errno = 0;
        if (!openReplacement(r, name.c_str())) return errno;
        std::fputs("new", r.file);
        commitReplacement(r);
        return kReplaced;
    });
    EXPECT_EQ(status, EACCES) << unprivileged::setupFailure(status);
    EXPECT_EQ(readFile(name), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"kept.rom"});
}

TEST(FileReplacement, WritesDevicesInPlace) {
    FileReplacement r;
    ASSERT_TRUE(openReplacement(r, "/dev/null"));
    EXPECT_TRUE(r.inPlace);
    std::fputs("discarded", r.file);
    EXPECT_TRUE(commitReplacement(r));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Through a link, as /dev/stdout is one to whatever stdout is.
    Directory dir;
    fs::create_symlink("/dev/null", dir / "null-link");
    ASSERT_TRUE(openReplacement(r, (dir / "null-link").c_str()));
    EXPECT_TRUE(r.inPlace);
    std::fputs("discarded", r.file);
    EXPECT_TRUE(commitReplacement(r));
    EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // The device's own write error is reported, not swallowed by the buffer.
    ASSERT_TRUE(openReplacement(r, "/dev/full"));
    std::fputs("lost", r.file);
    errno = 0;
    EXPECT_FALSE(commitReplacement(r));
    EXPECT_EQ(errno, ENOSPC);
}

// A file-size limit fails the writes as a full file system does.
TEST(FileReplacement, FailedWriteLeavesTheOldFileWhole) {
    Directory dir;
    std::string name = (dir / "old.rom").string();
    const std::string old(8192, 'o');
    writeFile(name, old);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FileReplacement r;
    bool opened = openReplacement(r, name.c_str());
    // Small writes, as a caller that checks only the count would make: the
    // failure happens inside the buffer's flush and must still be caught.
    for (int i = 0; opened && i < 64; ++i) std::fwrite(std::string(1024, 'n').data(), 1, 1024, r.file);
    bool committed = opened && commitReplacement(r);
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readFile(name), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.rom"});
}

TEST(FileReplacement, AbandonLeavesTheOldFileAndNoTemporary) {
    Directory dir;
    std::string name = (dir / "old.rom").string();
    writeFile(name, "old");
    FileReplacement r;
    ASSERT_TRUE(openReplacement(r, name.c_str()));
    std::fputs("partial", r.file);
    abandonReplacement(r);
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(readFile(name), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.rom"});
}

// What the durable-file calls saw, in order: the data must be on the disk
// before the rename makes it the file, and the folder synced after it.
std::vector<std::string> durableCalls;
int syncError = 0;

int recordSync(int fd) {
    struct stat st {};
    fstat(fd, &st);
    durableCalls.push_back(S_ISDIR(st.st_mode) ? "sync folder " + std::to_string(st.st_ino)
                                               : "sync file of " + std::to_string(st.st_size) + " bytes");
    if (syncError != 0) {
        errno = syncError;
        return -1;
    }
    return fsync(fd);
}

int recordRename(const char* from, const char* to) {
    durableCalls.push_back("rename to " + fs::path(to).filename().string());
    return std::rename(from, to);
}

struct RecordedDurableCalls {
    DurableFileCalls saved = durableFileCalls;
    RecordedDurableCalls() {
        durableCalls.clear();
        syncError = 0;
        durableFileCalls = {.syncFile = recordSync, .renameFile = recordRename};
    }
    ~RecordedDurableCalls() { durableFileCalls = saved; }
};

TEST(FileReplacement, SyncsTheDataBeforeTheRenameAndTheFolderAfterIt) {
    RecordedDurableCalls recorded;
    Directory dir;
    fs::create_directory(dir / "store");
    fs::create_symlink("store/card.rom", dir / "link.rom");  // the folder synced is the target's
    struct stat store {};
    ASSERT_EQ(stat((dir / "store").c_str(), &store), 0);

    ASSERT_TRUE(writeAll((dir / "link.rom").c_str(), std::string(5000, 'n')));
    EXPECT_EQ(durableCalls, (std::vector<std::string>{"sync file of 5000 bytes", "rename to card.rom",
                                                      "sync folder " + std::to_string(store.st_ino)}));

    // A device written in place has nothing to sync and is not renamed.
    durableCalls.clear();
    ASSERT_TRUE(writeAll("/dev/null", "discarded"));
    EXPECT_TRUE(durableCalls.empty());
}

TEST(FileReplacement, FailedSyncLeavesTheOldFileWhole) {
    RecordedDurableCalls recorded;
    syncError = EIO;
    Directory dir;
    std::string name = (dir / "old.rom").string();
    writeFile(name, "old");
    errno = 0;
    EXPECT_FALSE(writeAll(name.c_str(), "new"));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(durableCalls, std::vector<std::string>{"sync file of 3 bytes"});
    EXPECT_EQ(readFile(name), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.rom"});
}

}  // namespace
