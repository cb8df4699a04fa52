// --help and --version of every program, run by an ordinary user: each
// answers on stdout with status 0 before any check of rights, folder or
// machine, and writes nothing else.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/linux/linux_fixture.h"
#include "tests/support/unprivileged.h"

namespace linux_test {
namespace {

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"tarnvel", TARNVEL_PATH},
    {"tarnvel-sim", TARNVEL_SIM_PATH},
    {"tarnvel-capture", TARNVEL_CAPTURE_PATH},
    {"tarnvel-capture-sim", TARNVEL_CAPTURE_SIM_PATH},
    {"make-bios-image", MAKE_BIOS_IMAGE_PATH},
};

struct Answer {
    int status = -1;
    std::string out, err;
};

// The run's folder is open to every user and holds no machine.toml or
// vevederu.cfg: a file written or a check made would show. The output goes
// to a folder of its own.
class InformationOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bin.path().empty() || work.path().empty() || output.path().empty())
            << unprivileged::noFolderReason();
    }

    Answer run(const Program& p, const std::string& argument) {
        const fs::path program = unprivileged::runnableCopy(p.path, bin);
        const fs::path out = output / "stdout", err = output / "stderr";
        Answer result;
        result.status = unprivileged::runAsNobody([&] {
            if (chdir(work.path().c_str()) != 0) return unprivileged::kCannotEnterFolder;
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                return unprivileged::kCannotRedirect;
            execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
            return unprivileged::kCannotStart;
        });
        result.out = readFile(out);
        result.err = readFile(err);
        EXPECT_EQ(unprivileged::setupFailure(result.status), "") << p.name;
        EXPECT_TRUE(fs::is_empty(work.path())) << p.name << " " << argument << " wrote files";
        return result;
    }

    unprivileged::Folder bin, work{0777}, output{0777};
};

TEST_F(InformationOptions, HelpAndVersionWithoutRights) {
    for (const Program& p : kPrograms) {
        const std::string name = p.name;
        Answer version = run(p, "--version");
        EXPECT_EQ(version.out, name + " " + TARNVEL_VERSION + "\n") << name;
        EXPECT_EQ(version.err, "") << name;
        EXPECT_EQ(version.status, 0) << name;
        Answer help = run(p, "--help");
        EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << name << ": " << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_EQ(help.status, 0) << name;
    }
}

// tarnvel --inspect needs no rights either, and says what tarnvel-sim says.
TEST_F(InformationOptions, InspectWithoutRights) {
    const fs::path image = fs::path(TARNVEL_SOURCE_DIR) / "examples" / "nv-parallel" / "card0.rom";
    const fs::path copy = unprivileged::runnableCopy(image, bin);
    const Answer real = run(kPrograms[0], "--inspect=" + copy.string());
    const Answer simulated = run(kPrograms[1], "--inspect=" + copy.string());
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(real.out.rfind("file: " + copy.string() + "\nkind: image\n", 0), 0u) << real.out;
    EXPECT_EQ(real.out, simulated.out);
}

// An option the program does not know: status 2 and a pointer to --help on
// stderr, nothing on stdout. (tarnvel's own command line beyond its long
// options is the DOS program's.)
TEST_F(InformationOptions, UnknownOptionNamesTheHelp) {
    for (const Program& p : kPrograms) {
        const std::string name = p.name;
        if (name == "tarnvel") continue;
        Answer r = run(p, "--colour=yes");
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, name + ": unrecognized option '--colour=yes'\n"
                                "Try '" + name + " --help' for more information.\n") << name;
        EXPECT_EQ(r.status, 2) << name;
    }
}

}  // namespace
}  // namespace linux_test
