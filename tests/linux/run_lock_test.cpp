// One run at a time on the real PC: tarnvel and tarnvel-capture take one
// lock file after the rights and folder checks, before any hardware access.
// A second run, or a lock that cannot be taken, ends the run there with one
// line on stderr and status 1, before a single port cycle.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

class RunLockTest : public LinuxPlatformTest {
protected:
    struct Start {
        int status = -1;  // 100 + the privilege level when the run goes on
        std::string err;
    };

    // The start of a run as main() makes it, in a child: the platform ends a
    // refused run itself.
    Start start() {
        const fs::path err = folder.path() / "stderr";
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            if (!freopen(err.c_str(), "w", stderr) || chdir(folder.path().c_str()) != 0) _exit(95);
            linux_platform::checkOwnership();
            unsigned level = platform::stackPrivilege();
            std::fflush(nullptr);
            _exit(100 + int(level));
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        Start start;
        start.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        start.err = readFile(err);
        return start;
    }

    std::string lockPath() const { return settings.runLock; }
};

TEST_F(RunLockTest, TheFirstRunTakesTheLockAndLeavesTheFile) {
    Start first = start();
    EXPECT_EQ(first.status, 100);
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(fs::is_regular_file(lockPath())) << "the file stays; the kernel dropped the lock with the process";
    EXPECT_EQ(start().status, 100) << "so the next run takes it again";
}

TEST_F(RunLockTest, ASecondRunIsRefused) {
    int held = open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    Start second = start();
    close(held);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "tarnvel: " + lockPath() + " is in use by another run\n");
}

TEST_F(RunLockTest, ALockThatCannotBeTakenRefusesTheRun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        std::string line;
    };
    const fs::path elsewhere = folder.path() / "elsewhere";
    const Case cases[] = {
        {"no folder for it", [](const fs::path& lock) { fs::remove(lock.parent_path()); },
         "cannot create LOCK: No such file or directory"},
        {"a link planted in its place", [&](const fs::path& lock) { fs::create_symlink(elsewhere, lock); },
         "cannot create LOCK: Too many levels of symbolic links"},
        {"a FIFO planted in its place", [](const fs::path& lock) { mkfifo(lock.c_str(), 0600); },
         "cannot create LOCK: not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path lock = folder.path() / ("lock" + std::to_string(n++)) / "tarnvel.lock";
        fs::create_directories(lock.parent_path());
        c.plant(lock);
        settings.runLock = lock.string();
        linux_platform::configure(settings);
        Start run = start();
        EXPECT_EQ(run.status, 1);
        std::string line = c.line;
        line.replace(line.find("LOCK"), 4, lock.string());
        EXPECT_EQ(run.err, "tarnvel: " + line + "\n");
        EXPECT_FALSE(fs::exists(elsewhere)) << "nothing created through the link";
    }
}

}  // namespace
}  // namespace linux_test
