// The NVIDIA command line: usage, the fixed order of the operations, how
// file names are chosen, and the exit status a batch script reads.
#include "nv_read_machine.h"

namespace nvread::nv_command_line_test {

using consolelines::kUsage;

// The expected text is the banner and usage alone, without the start lines the other tests expect,
// and the beep check wants silence. In the last case -v and -s come before -?, so a help request
// anywhere on the line must cancel the operations already named.
TEST(NvCommandLine, UsageTouchesNothing) {
    const std::vector<std::vector<std::string>> lines = {{}, {"-?"}, {"/?"}, {"-v", "-s", "X.ROM", "-?"}};
    for (const auto& arguments : lines) {
        scenario::Directory dir;
        // With the PROM pins stuck, a run that went on to reach the ROM would show it in its text
        // or status.
        install(dir, Card{.fault = "pins_stuck = true\n"}, biosimage::build(newLayout()));
        std::string trace;
        scenario::Result r = runTraced(dir, arguments, trace);
        EXPECT_EQ(r.out, consolelines::kNvBanner + kUsage) << arguments.size();
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(dir.exists("X.ROM"));
        EXPECT_TRUE(beeps(trace).empty());
    }
}

// Model and version first, then checksum, each once, whatever the order on
// the line; an unknown option is a name and asks for nothing.
TEST(NvCommandLine, OperationsRunOnceInFixedOrder) {
    const Bytes rom = biosimage::build(newLayout());
    scenario::Directory dir;
    install(dir, Card{}, rom);
    // The expected model and version text is taken from a real -v run with the start lines cut
    // off, so this test proves order and single printing, not the wording. The checksum line is
    // worked out from the ROM bytes instead.
    const std::string version = dir.run({"-v"}).out.substr(startLines().size());
    const std::string checksum = checksumLine(fillSum(rom));
    struct OrderCase {
        std::vector<std::string> arguments;
        std::string after;
    };
    const OrderCase cases[] = {
        {{"-v", "-c", "-v"}, version + checksum},
        {{"-C", "/V"}, version + checksum},
        {{"-x"}, ""},
        {{"-"}, ""},
    };
    // The cases share one directory and card, so each run also relies on the earlier ones having
    // left the ROM as it was.
    for (const OrderCase& c : cases) {
        scenario::Result r = dir.run(c.arguments);
        EXPECT_EQ(r.out, startLines() + c.after) << c.arguments[0];
        EXPECT_EQ(r.status, 0);
    }
    // Guards the borrowed text: were it empty, the cases above would pass without any version
    // being printed.
    EXPECT_NE(version.find("VGA card Model name"), std::string::npos);
}

struct NameCase {
    const char* what;
    std::vector<std::string> arguments;
    const char* saved;  // the file the ROM went to
};

TEST(NvCommandLine, SaveNameChoice) {
    // With -s alone the last plain argument wins wherever it stands, and the attached name counts
    // only when there is none. So "-s B.ROM -d" saves to a file called "-d".
    const NameCase cases[] = {
        {"attached", {"-sA.ROM"}, "A.ROM"},
        {"next argument", {"-s", "A.ROM"}, "A.ROM"},
        {"before the option", {"A.ROM", "-s"}, "A.ROM"},
        {"a plain argument wins over the attached name", {"-sA.ROM", "B.ROM"}, "B.ROM"},
        {"the last plain argument", {"A.ROM", "-s", "B.ROM"}, "B.ROM"},
        {"an unknown option is a plain argument", {"-s", "B.ROM", "-d"}, "-d"},
        {"upper case and slash", {"/S", "A.ROM"}, "A.ROM"},
    };
    const Bytes rom = biosimage::build(newLayout());
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case keeps a file saved by an earlier one from satisfying the
        // read below.
        scenario::Directory dir;
        install(dir, Card{}, rom);
        scenario::Result r = dir.run(c.arguments);
        EXPECT_EQ(r.out, startLines() +
                             saveLines(c.saved, "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n",
                                       65536));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.read(c.saved), text(rom));
    }
}

// -s with -p: each option takes its attached name, else the plain argument
// right after it; the save never writes the file about to be flashed.
TEST(NvCommandLine, SaveWithFlashKeepsTheirNames) {
    const Bytes rom = biosimage::build(newLayout());
    // Not a BIOS image, so the flash is refused with status 1 after the save has finished, which
    // shows the save running first whatever the order of the options.
    const std::string flashFile = "not a BIOS file";
    const std::string eepromLine = "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n";
    const std::string refusedFlash = kChipLine + "The file is not for Kestrova VGA BIOS !!!\n";
    struct BothCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        int status;
        const char* saved;
    };
    // In "NEW.ROM -s -p" the argument after -s is an option, so the save's name stays empty and
    // the message reads "file: ." with status 3. With -s alone the earlier NEW.ROM would have been
    // taken.
    const BothCase cases[] = {
        {"attached names", {"-sOLD.ROM", "-pNEW.ROM"}, saveLines("OLD.ROM", eepromLine, 65536) + refusedFlash, 1,
         "OLD.ROM"},
        {"names after the options", {"-s", "OLD.ROM", "-p", "NEW.ROM"},
         saveLines("OLD.ROM", eepromLine, 65536) + refusedFlash, 1, "OLD.ROM"},
        {"flash named first", {"-p", "NEW.ROM", "-s", "OLD.ROM"},
         saveLines("OLD.ROM", eepromLine, 65536) + refusedFlash, 1, "OLD.ROM"},
        {"one plain argument for both: the save gets none", {"NEW.ROM", "-s", "-p"},
         kChipLine + "Cannot open file: .\n", 3, nullptr},
        {"the same file", {"-s", "NEW.ROM", "-p", "NEW.ROM"},
         "Cannot save to NEW.ROM: it is the file to flash.\n", 3, nullptr},
        {"the same file by another path", {"-sNEW.ROM", "-u", "./NEW.ROM"},
         "Cannot save to NEW.ROM: it is the file to flash.\n", 3, nullptr},
    };
    for (const BothCase& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::Directory dir;
        install(dir, Card{}, rom);
        dir.write("NEW.ROM", flashFile);
        scenario::Result r = dir.run(c.arguments);
        // A clash of names is reported straight after the banner, before the start lines, so the
        // expected prefix depends on which message the case holds.
        const bool refused = c.out.rfind("Cannot save", 0) == 0;
        EXPECT_EQ(r.out, (refused ? consolelines::kNvBanner : startLines()) + c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(dir.read("NEW.ROM"), flashFile);
        if (c.saved != nullptr) {
            EXPECT_EQ(dir.read(c.saved), text(rom));
        }
    }
}

// Every failure reaches the batch script as a non-zero exit status.
TEST(NvCommandLine, FailureStatusIsTheExitStatus) {
    scenario::Directory dir;
    install(dir, Card{}, biosimage::build(newLayout()));
    // No name follows -p, so nothing stands between "file: " and the full stop.
    scenario::Result r = dir.run({"-p"});
    EXPECT_EQ(r.out, startLines() + kChipLine + "Cannot open file: .\n");
    EXPECT_EQ(r.status, 3);
    r = dir.run({"-s", "no-such-folder/A.ROM"});
    EXPECT_EQ(r.out, startLines() + kChipLine + "Cannot open file: no-such-folder/A.ROM.\n");
    EXPECT_EQ(r.status, 3);
}

}  // namespace nvread::nv_command_line_test
