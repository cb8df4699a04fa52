// When the capture cannot or may not run it says why, ends with status 1
// and writes nothing; an existing folder is never written into.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_run.h"

namespace capture_test {
namespace {

// Defined before kCases, whose initialiser copies it: within one file, globals are initialised in
// order of definition.
const std::string kAtiCard =
    "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\n";

// One refusal: the machine to simulate, whether vevederu.cfg is present, the program's arguments,
// and the exact standard output expected.
struct RefusalCase {
    const char* name;
    std::string machine;
    bool chipDefinitions;
    std::vector<std::string> arguments;
    std::string console;
};

const RefusalCase kRefusalCases[] = {
    {"NotRingZero", "privilege = 3\n" + kAtiCard, true, {"twin"}, "Please reboot to DOS and run again.\n"},
    {"NoFolderNamed", kAtiCard, true, {},
     "usage: tarnvel-capture FOLDER\n"
     "Writes the display cards of this PC into the new FOLDER as a machine for tarnvel-sim.\n"},
    {"FolderExists", kAtiCard, true, {"kept"},
     "Capture not written: kept: already exists\n"},
    {"FolderCannotBeMade", kAtiCard, true, {"missing/twin"},
     "01:00.0 1002:5159 agp  ATI SST39VF010, 128 KB\n"
     "Capture not written: missing/twin: No such file or directory\n"},
    {"AtiCardWithoutChipDefinitions", kAtiCard, false, {"twin"},
     "Error opening vevederu.cfg: the ATI chips are reached through its definitions.\n"},
    {"NoDisplayFunction", "[[card]]\nat = \"00:1E.0\"\nvendor = 0x8086\ndevice = 0x244E\nclass = 0x060400\n",
     true, {"twin"}, "No display function found on the PCI bus.\n"},
};

class CaptureRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CaptureRefuses, SaysWhyAndWritesNothing) {
    const RefusalCase& c = GetParam();
    scenario::Directory folder;
    folder.write("machine.toml", c.machine);
    if (c.chipDefinitions)
        folder.write("vevederu.cfg", scenario::readFile(fs::path(TARNVEL_SOURCE_DIR) / "examples/agp-parallel/vevederu.cfg"));
    // Made for each case, so that even refusals unrelated to this folder are checked for leaving
    // it alone.
    fs::create_directory(folder / "kept");
    folder.write("kept/machine.toml", "# the user's own\n");

    scenario::Result result = runCapture(folder, c.arguments);
    EXPECT_EQ(result.out, c.console);
    // runCapture gives -1 when the shell does not exit normally, so that cannot pass as a refusal.
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(folder.exists("twin"));
    EXPECT_EQ(folder.read("kept/machine.toml"), "# the user's own\n");
    // The unchanged text above does not rule out an added file; the count of exactly one entry
    // does.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "kept"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureRefuses, ::testing::ValuesIn(kRefusalCases), testName);

// A tarnvel-sim run on the machine holds its file's lock; the capture would
// read a card that run is writing.
TEST(CaptureRefusesMachineInUse, OneLineAndNothingWritten) {
    scenario::Directory folder;
    folder.write("machine.toml", kAtiCard);
    folder.write("vevederu.cfg", scenario::readFile(fs::path(TARNVEL_SOURCE_DIR) / "examples/agp-parallel/vevederu.cfg"));
    int held = open((folder / "machine.toml").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    scenario::Result result = runCapture(folder, {"twin"});
    close(held);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tarnvel-capture-sim: machine.toml is in use by another run\n");
    EXPECT_FALSE(folder.exists("twin"));
}

}  // namespace
}  // namespace capture_test
