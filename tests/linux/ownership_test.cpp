// The ownership check: port privilege, physical memory open for writing and
// the whole of PCI configuration space readable; any one missing gives the
// program's "not at privilege level 0". With all of them, the current folder
// must be one only root, the effective user and the sudo user can write to.
#include <sys/stat.h>
#include <sys/wait.h>

#include <optional>

#include "tests/linux/linux_fixture.h"
#include "tests/support/unprivileged.h"

namespace linux_test {
namespace {

// The check looks at the current folder: these tests stand in the fixture's
// own folder, made by mkdtemp for the effective user alone.
class OwnershipTest : public LinuxPlatformTest {
protected:
    void SetUp() override {
        LinuxPlatformTest::SetUp();
        start = fs::current_path();
        fs::current_path(folder.path());
    }
    void TearDown() override {
        fs::current_path(start);
        LinuxPlatformTest::TearDown();
    }

    fs::path start;
};

TEST_F(OwnershipTest, AllRightsGivePrivilegeLevelZero) {
    EXPECT_EQ(platform::stackPrivilege(), 3u);  // not checked yet
    std::string reason;
    EXPECT_TRUE(linux_platform::checkOwnership(&reason)) << reason;
    EXPECT_EQ(platform::stackPrivilege(), 0u);
    EXPECT_TRUE(ports.cycles.empty());
}

TEST_F(OwnershipTest, NoPortPrivilegeRefuses) {
    ports.allowed = false;
    std::string reason;
    EXPECT_FALSE(linux_platform::checkOwnership(&reason));
    EXPECT_EQ(platform::stackPrivilege(), 3u);
    EXPECT_EQ(reason.rfind("iopl(3)", 0), 0u) << reason;
}

TEST_F(OwnershipTest, NoPhysicalMemoryRefuses) {
    fs::remove(physicalMemory());
    std::string reason;
    EXPECT_FALSE(linux_platform::checkOwnership(&reason));
    EXPECT_EQ(platform::stackPrivilege(), 3u);
    EXPECT_NE(reason.find(physicalMemory().string()), std::string::npos) << reason;
}

// What an ordinary user sees in sysfs: the 64-byte header only.
TEST_F(OwnershipTest, ConfigSpaceCutShortRefuses) {
    writeFile(sysfs() / "0000:00:00.0" / "config", configSpace(0x8086, 0x1237, 0x06, 64));
    EXPECT_FALSE(linux_platform::checkOwnership());
    EXPECT_EQ(platform::stackPrivilege(), 3u);
}

TEST_F(OwnershipTest, NoPciFunctionsRefuses) {
    settings.pciDevices = (folder.path() / "empty").string();
    fs::create_directory(settings.pciDevices);
    linux_platform::configure(settings);
    EXPECT_FALSE(linux_platform::checkOwnership());
    EXPECT_EQ(platform::stackPrivilege(), 3u);
}

// The line after a refusal says what to do, by its cause. Root here (the
// tests run as root); the ordinary user's cause is the next test's.
TEST_F(OwnershipTest, RefusalLineNamesTheFixByCause) {
    const std::string readme = " (see README.md, installed as /usr/share/doc/tarnvel/README.md.gz)\n";
    const std::string lockedDown =
        ", which refuses port and physical-memory access; it is usually Secure Boot that locks it:"
        " switch Secure Boot off in the firmware";
    struct Case {
        const char* what;
        int ioplError;             // 0: iopl is granted
        bool physicalMemory;       // the stand-in for /dev/mem exists
        const char* lockdown;      // contents of the lockdown file; nullptr: no such file
        std::string line;
    };
    const Case cases[] = {
        {"kernel without port access", ENOSYS, true, nullptr,
         "tarnvel: cannot own the machine: iopl(3): Function not implemented; this kernel has no port access"
         " (built without CONFIG_X86_IOPL_IOPERM); boot a kernel built with it" + readme},
        {"locked down for integrity", EPERM, true, "none [integrity] confidentiality\n",
         "tarnvel: cannot own the machine: iopl(3): Operation not permitted; the kernel is locked down [integrity]" +
             lockedDown + readme},
        {"locked down, /dev/mem refused", 0, false, "none integrity [confidentiality]\n",
         "tarnvel: cannot own the machine: " + physicalMemory().string() +
             ": No such file or directory; the kernel is locked down [confidentiality]" + lockedDown + readme},
        {"not locked down, cause unknown", EPERM, true, "[none] integrity confidentiality\n",
         "tarnvel: cannot own the machine: iopl(3): Operation not permitted" + readme},
    };
    for (const Case& c : cases) {
        ports.allowed = c.ioplError == 0;
        ports.refusal = c.ioplError;
        if (c.physicalMemory) writeFile(physicalMemory(), "");
        else fs::remove(physicalMemory());
        const fs::path lockdown = folder.path() / "lockdown";
        fs::remove(lockdown);
        if (c.lockdown) writeFile(lockdown, c.lockdown);
        settings.lockdown = lockdown.string();
        linux_platform::configure(settings);
        std::string reason;
        ASSERT_FALSE(linux_platform::checkOwnership(&reason)) << c.what;
        EXPECT_EQ(linux_platform::refusalLine(reason), c.line) << c.what;
    }
    // tarnvel-capture's refusals name it.
    settings.programName = "tarnvel-capture";
    linux_platform::configure(settings);
    std::string reason;
    ASSERT_FALSE(linux_platform::checkOwnership(&reason));
    EXPECT_EQ(linux_platform::refusalLine(reason).rfind("tarnvel-capture: cannot own the machine: ", 0), 0u);
}

// An ordinary user is told to run the program as root, whatever refused.
TEST_F(OwnershipTest, OrdinaryUserIsToldToRunAsRoot) {
    ports.allowed = false;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const int status = unprivileged::runAsNobody([&] {
        close(channel[0]);
        std::string reason;
        if (linux_platform::checkOwnership(&reason)) return 1;
        const std::string line = linux_platform::refusalLine(reason);
        return write(channel[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 2;
    });
    close(channel[1]);
    std::string line;
    char piece[256];
    for (ssize_t got; (got = read(channel[0], piece, sizeof piece)) > 0;) line.append(piece, size_t(got));
    close(channel[0]);
    ASSERT_EQ(status, 0) << unprivileged::setupFailure(status);
    EXPECT_EQ(line, "tarnvel: cannot own the machine: iopl(3): Operation not permitted; run tarnvel as root, for"
                    " example with sudo (see README.md, installed as /usr/share/doc/tarnvel/README.md.gz)\n");
}

TEST_F(OwnershipTest, CheckNeverWritesConfigSpace) {
    ASSERT_TRUE(linux_platform::checkOwnership());
    for (const FakeDevice& d : kFakeDevices)
        EXPECT_EQ(config(d.name), configSpace(d.vendor, d.device, d.baseClass)) << d.name;
}

// The start of a run as the real main() makes it, from `work`: the ownership
// check, then the privilege level the program asks for after its banner. The
// platform ends a refused run itself, so the run is made in a child process.
struct Start {
    int status = -1;  // 100 + the privilege level when the run goes on
    std::string out, err;
};

class CurrentFolderTest : public OwnershipTest {
protected:
    Start startIn(const fs::path& work, const char* sudoUid = nullptr) {
        const fs::path out = folder.path() / "stdout", err = folder.path() / "stderr";
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(95);
            if (sudoUid) setenv("SUDO_UID", sudoUid, 1);
            else unsetenv("SUDO_UID");
            if (chdir(work.c_str()) != 0) _exit(96);
            linux_platform::checkOwnership();
            unsigned level = platform::stackPrivilege();
            std::fflush(nullptr);
            _exit(100 + int(level));
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        Start start;
        start.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        start.out = readFile(out);
        start.err = readFile(err);
        return start;
    }

    // A folder to start in, with a file in it so that a write shows.
    fs::path makeWork(const std::string& name, mode_t mode) {
        fs::path work = folder.path() / name;
        fs::create_directory(work);
        writeFile(work / "vevederu.cfg", "; the card's configuration\n");
        EXPECT_EQ(chmod(work.c_str(), mode), 0);
        return work;
    }

    static std::vector<fs::path> entries(const fs::path& work) {
        std::vector<fs::path> all;
        for (const fs::directory_entry& e : fs::directory_iterator(work)) all.push_back(e.path());
        return all;
    }

    void expectStart(const fs::path& work, bool accepted, const std::string& shownName,
                     const char* sudoUid = nullptr) {
        std::vector<fs::path> before = entries(work);
        Start start = startIn(work, sudoUid);
        EXPECT_EQ(start.out, "");
        if (accepted) {
            EXPECT_EQ(start.status, 100);
            EXPECT_EQ(start.err, "");
        } else {
            EXPECT_EQ(start.status, 1);
            EXPECT_EQ(start.err, "tarnvel: " + fs::canonical(folder.path()).string() + "/" +
                                     shownName +
                                     ": users other than root and you can write to this folder;"
                                     " run tarnvel in a folder only root can write, for example"
                                     " a fresh one under root's home\n");
        }
        EXPECT_EQ(entries(work), before);
        EXPECT_EQ(readFile(work / "vevederu.cfg"), "; the card's configuration\n");
    }
};

struct FolderCase {
    const char* what;
    const char* name;
    const char* shownName;  // as the refusal prints it
    mode_t mode;
    bool accepted;
};

// Folders of the effective user (root's own when the tests run as root).
const FolderCase kOwnFolders[] = {
    {"only the owner", "private", "private", 0700, true},
    {"readable by all", "readable", "readable", 0755, true},
    {"group may write", "group", "group", 0775, false},
    {"others may write", "others", "others", 0757, false},
    {"shared like /tmp", "shared", "shared", 01777, false},
    {"a name that drives the terminal", "x\x1b]0;owned\x07", "x\\x1B]0;owned\\x07", 0777, false},
};

TEST_F(CurrentFolderTest, FolderOfTheEffectiveUser) {
    for (const FolderCase& c : kOwnFolders) {
        SCOPED_TRACE(c.what);
        expectStart(makeWork(c.name, c.mode), c.accepted, c.shownName);
    }
}

// Another user owns the folder: only the one who ran sudo is trusted, as
// SUDO_UID names them.
TEST_F(CurrentFolderTest, FolderOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
    constexpr uid_t kOther = 65534;
    const std::string other = std::to_string(kOther);
    struct Case {
        const char* what;
        mode_t mode;
        std::optional<std::string> sudoUid;  // none: not set
        bool accepted;
    };
    const Case cases[] = {
        {"not the sudo user's", 0755, std::nullopt, false},
        {"another sudo user", 0755, std::to_string(kOther - 1), false},
        {"the sudo user's own", 0755, other, true},
        {"the sudo user's, group may write", 0775, other, false},
        {"SUDO_UID not a plain number", 0755, other + "x", false},
        {"SUDO_UID empty", 0755, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "other" + std::to_string(n++);
        fs::path work = makeWork(name, c.mode);
        ASSERT_EQ(chown(work.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(work.c_str(), c.mode), 0);
        expectStart(work, c.accepted, name, c.sudoUid ? c.sudoUid->c_str() : nullptr);
    }
}

// A run without the rights keeps the program's own refusal, whatever the folder.
TEST_F(CurrentFolderTest, MachineNotOwnedLeavesTheFolderUnchecked) {
    ports.allowed = false;
    Start start = startIn(makeWork("shared", 01777));
    EXPECT_EQ(start.status, 103);
    EXPECT_EQ(start.err, "");
}

}  // namespace
}  // namespace linux_test
