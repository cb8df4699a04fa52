// Start-up and the ATI command line, as a user sees them at the prompt.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_lines.h"
#include "tests/support/scenario.h"

namespace {

using consolelines::kAtiBanner;
using consolelines::kTitle;
using consolelines::kUsage;
// The identifiers are padded to the eight columns of their heading; the trailing spaces are part
// of the exact comparison.
const std::string kIdentifierList =
    "Description                      Error ID\n"
    "-------------------------------  --------\n"
    "Flash programming                0FL01   \n"
    "Flash lock check                 0FL02   \n"
    "Flash checksum                   0FL03   \n";

const std::string kScriptedConfig =
    "asic 5159 FFFF KV7000 FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "rom D5BF SST39VF010 20000 0\n";

// The extra text follows the link line inside the same [[card]] table, so it can add further card
// keys. The buffer holds 399 characters; anything longer would be cut.
std::string card(unsigned vendor, const std::string& link, const std::string& extra = "") {
    char text[400];
    std::snprintf(text, sizeof text,
                  "[[card]]\nat = \"01:00.0\"\nvendor = 0x%04X\ndevice = 0x5159\nlink = \"%s\"\n%s",
                  vendor, link.c_str(), extra.c_str());
    return text;
}

const std::string kAtiMachine = card(0x1002, "agp") + "[card.ati]\nrom_type = 4\nflash = \"none\"\n";

struct LineCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;  // after the vendor line
    int status;
};

class EntryScenario : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("machine.toml", kAtiMachine);
        dir.write("vevederu.cfg", kScriptedConfig);
    }
    scenario::Directory dir;
};

TEST_F(EntryScenario, CommandLines) {
    const LineCase cases[] = {
        {"no argument", {}, kUsage, 1},
        {"only switches", {"-nw", "-f"}, kUsage, 1},
        {"a command word without - or /", {"p", "x.rom"}, kUsage, 1},
        {"a lone -", {"-"}, kUsage, 1},
        {"an unknown letter", {"-x"}, kUsage, 1},
        {"two letters not in the table", {"-pz"}, kUsage, 1},
        {"pm only in lower case", {"-PM", "0", "x.rom"}, kUsage, 1},
        {"four or more characters", {"-bndn", "x.rom"}, kUsage, 0},
        {"-nl wins over the command", {"-p", "x.rom", "-nl"}, kIdentifierList, 1},
        {"-nl alone", {"-nl"}, kIdentifierList, 1},
    };
    for (const LineCase& c : cases) {
        scenario::Result r = dir.run(c.arguments);
        EXPECT_EQ(r.out, kAtiBanner + c.out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

// Only the leading words that begin with "--" are the simulator's: a
// DOS-style line reaches the program whole, as it would after "--".
TEST_F(EntryScenario, ProgramLineReachesTheProgramUntouched) {
    const std::vector<std::string> lines[] = {
        {"-d", "-p", "x.rom"},
        {"/p", "x.rom"},
        {"-p", "--x.rom"},
        {"-d", "--", "-x"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::vector<std::string> afterDoubleDash = {"--machine=machine.toml", "--"};
        afterDoubleDash.insert(afterDoubleDash.end(), line.begin(), line.end());
        scenario::Result plain = dir.run(line), marked = dir.run(afterDoubleDash);
        EXPECT_EQ(plain.out, marked.out) << line[0];
        EXPECT_EQ(plain.err, marked.err) << line[0];
        EXPECT_EQ(plain.status, marked.status) << line[0];
        EXPECT_EQ(plain.out.rfind(kAtiBanner, 0), 0u) << line[0] << ": the program did not run";
    }
    // The switch and the command reached the program: -d traces the parse,
    // -x is its usage.
    scenario::Result r = dir.run({"-d", "--", "-x"});
    EXPECT_EQ(r.out.substr(kAtiBanner.size(), 3), "0: ");
}

TEST_F(EntryScenario, MissingConfigurationComesBeforeTheIdentifierList) {
    std::filesystem::remove(dir / "vevederu.cfg");
    scenario::Result r = dir.run({"-nl"});
    EXPECT_EQ(r.out, kAtiBanner + "Error opening vevederu.cfg\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(EntryScenario, ConfigurationWithoutChipsOrParts) {
    dir.write("vevederu.cfg", "rom D5BF SST39VF010 20000 0\n");
    scenario::Result r = dir.run({"-v"});
    EXPECT_EQ(r.out, kAtiBanner + "No ASIC is defined in vevederu.cfg\n");
    EXPECT_EQ(r.status, 1);
    dir.write("vevederu.cfg", "asic 5159 FFFF KV7000 FFFF 0 0\n");
    r = dir.run({"-v"});
    EXPECT_EQ(r.out, kAtiBanner + "No ROM is defined in vevederu.cfg\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(EntryScenario, DebugSwitchAfterTheCommandTracesTheParse) {
    scenario::Result r = dir.run({"-x", "-d"});
    EXPECT_EQ(r.out, kAtiBanner +
                         "0: asic 5159 ffff KV7000 ffff 0 0\n"
                         "wr_en 30 ffffffff 80\n"
                         "wr_dis 30 ffffff7f 0\n"
                         "rom d5bf SST39VF010 20000 0\n" +
                         kUsage);
    EXPECT_EQ(r.status, 1);
}

TEST_F(EntryScenario, ForcedFlashAnsweredNo) {
    scenario::Result r = dir.run({"-u", "x.rom"}, "n");
    EXPECT_EQ(r.out, kAtiBanner + "WARNING !!! Are you sure to force flashing?(y/n) n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("errorid.tmp"));
}

TEST_F(EntryScenario, ForcedFlashWithoutAnAnswerEndsTheRun) {
    scenario::Result r = dir.run({"-u", "x.rom"}, "");
    EXPECT_EQ(r.out, kAtiBanner + "WARNING !!! Are you sure to force flashing?(y/n) ");
    EXPECT_EQ(r.err, "tarnvel-sim: no more keys on stdin\n");
    EXPECT_EQ(r.status, 124);
}

// "-pm" without a file name is refused by the flash command; the failure
// goes through the result reporting: the error line, errorid.tmp, the wait.
TEST_F(EntryScenario, FailedCommandDrawsTheErrorLineAndWaitsForOne) {
    scenario::Result r = dir.run({"-ps", "-pm", "0"}, "x21");
    EXPECT_EQ(r.out, kAtiBanner + "Format : tarnvel -pm <filename> [r]\n" +
                         "\n   ERROR 0FL01 : press '1' to continue\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("errorid.tmp"), "0FL01\n");
}

TEST_F(EntryScenario, NoWaitSwitchSkipsTheKey) {
    scenario::Result r = dir.run({"-pm", "0", "-nw"});
    EXPECT_EQ(r.out, kAtiBanner + "Format : tarnvel -pm <filename> [r]\n" + "\n   ERROR 0FL01");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("errorid.tmp"));
}

TEST_F(EntryScenario, ErrorLineColoursThroughTheVideoBios) {
    scenario::Result r = dir.run({"--trace", "trace.jsonl", "-pm", "0", "-nw"});
    std::string trace = dir.read("trace.jsonl");
    // 140 is 128 + 12: the same VGA text colour with the top bit, blink, set. The letters of ERROR
    // carry it, while the space and the identifier after them have plain 12.
    const char* expected[] = {
        "\"char\":\"E\",\"attr\":140", "\"char\":\"R\",\"attr\":140", "\"char\":\" \",\"attr\":12",
        "\"char\":\"1\",\"attr\":12",
    };
    for (const char* e : expected) EXPECT_NE(trace.find(e), std::string::npos) << e << "\n" << trace;
}

struct VendorCase {
    const char* what;
    std::string machine;
    std::string out;
};

TEST(EntryVendor, VendorsAndSlots) {
    const VendorCase cases[] = {
        {"NVIDIA", card(0x10DE, "agp") + "[card.nv]\neeprom = \"SST39SF010\"\n",
         kTitle + "\nThis is NVIDIA VGA card\n"},
        {"ST", card(0x104A, "agp"), kTitle + "\nThis is ST VGA card\n\n"},
        {"SiS", card(0x1039, "pcie"), kTitle + "\nThis is SiS VGA card\n\n"},
        {"another vendor", card(0x8086, "agp"), kTitle + "\nThis VGA card is UNKNOWN\n\n"},
        {"a card on a plain PCI slot is passed over", card(0x1002, "pci") + "[card.ati]\nflash = \"none\"\n",
         kTitle + "\nThis VGA card is UNKNOWN\n\n"},
        {"not a display controller", card(0x1002, "agp", "class = 0x040000\n"),
         kTitle + "\nThis VGA card is UNKNOWN\n\n"},
    };
    for (const VendorCase& c : cases) {
        scenario::Directory dir;
        dir.write("machine.toml", c.machine);
        scenario::Result r = dir.run({"-v"});
        std::string out = r.out;
        if (std::string(c.what) == "NVIDIA") out = out.substr(0, c.out.size());
        EXPECT_EQ(out, c.out) << c.what;
        // Device 5159h is no chip of the NVIDIA table: that path ends with status 4.
        EXPECT_EQ(r.status, std::string(c.what) == "NVIDIA" ? 4 : 0) << c.what;
    }
}

TEST(EntryPrivilege, RefusesOutsideRingZero) {
    scenario::Directory dir;
    dir.write("machine.toml", "privilege = 3\n" + kAtiMachine);
    scenario::Result r = dir.run({"-v"});
    EXPECT_EQ(r.out, kTitle + "Please reboot to DOS and run again.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(EntryMachineFile, BadMachineFileStopsBeforeTheProgram) {
    scenario::Directory dir;
    // The unknown key colour is on the fifth line, counting privilege as the first, which gives
    // the "machine.toml:5:" prefix below. Empty output shows that not even the banner was printed.
    dir.write("machine.toml", "privilege = 0\n[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ncolour = 1\n");
    scenario::Result r = dir.run({"-v"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, std::string("machine.toml:5:").size()), "machine.toml:5:") << r.err;
    // Only the prefix of the message is fixed, but it must be a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
