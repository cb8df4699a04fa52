// machine.toml: every bad file stops with one exact "FILE:LINE: problem"
// line; a good one becomes the machine it describes, with the base addresses
// it leaves out assigned without overlap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/pc/bar_layout.h"
#include "machine_text.h"
#include "test_card.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the tests that need files (one a process, so two
// builds' test runs at once never share it).
fs::path scratchFolder() {
    // The name holds the process id but nothing per test, so all the tests of one run share the
    // folder and whatever they leave in it. Calling this again is harmless, as create_directories
    // accepts folders that exist. "adir" is there for the table's case of an image that names a
    // folder.
    fs::path folder = fs::path(testing::TempDir()) / ("sim_machine_file_test_" + std::to_string(getpid()));
    fs::create_directories(folder / "adir");
    return folder;
}

// The report of the reader or of the machine built from the text.
std::string machineProblemWith(const std::string& toml) {
    // Reading the text and building the machine stand in one try block, so a problem counts the
    // same whichever of the two reports it. Only MachineFileError is turned into text; another
    // exception escapes and fails the test that called. "m.toml" is just the name the messages
    // begin with: the text comes from the string, and relative images are looked up in the scratch
    // folder.
    try {
        sim::Machine machine(sim::parseMachineText(toml, scratchFolder(), "m.toml"), simtest::testOptions());
    } catch (const sim::MachineFileError& error) {
        return error.what();
    }
    // Reached only when the text was read and a machine was also built from it.
    // GoodValuesNeedNoComplaint compares with this exact string.
    return "no problem";
}

using simtest::BadFile;
using simtest::kAtiCard;

// Four cases expect this same text. It and kSecondCard have to stay above kBadFiles: strings at
// namespace scope are built in the order they are written, and the table's initializer reads both.
const std::string kSignalShape =
    "\"signal\" must be [NAME, WRITES]: \"SIGINT\", \"SIGTERM\", \"SIGHUP\", \"SIGQUIT\", \"SIGTSTP\" or \"SIGKILL\", "
    "then a count of bus writes from 0 to 0xFFFFFFFF";
// A card at another place than kAtiCard's, so that a text with both is not stopped for two cards
// at 01:00.0. It is four lines long, which the line numbers expected of the overlap cases count
// on.
const std::string kSecondCard = "[[card]]\nat = \"02:00.0\"\nvendor = 0x1002\ndevice = 0x5B60\n";

const BadFile kBadFiles[] = {
    // Keys and tables
    {"colour = 1\n", "m.toml:1: unknown key \"colour\""},
    {kAtiCard + "colour = 3\n", "m.toml:5: unknown key \"colour\" in [card]"},
    {kAtiCard + "[card.ati]\nrom_typ = 4\n", "m.toml:6: unknown key \"rom_typ\" in [card.ati]"},
    {kAtiCard + "[card.nv]\nflash = \"none\"\n", "m.toml:6: unknown key \"flash\" in [card.nv]"},
    {kAtiCard + "[card.ati]\n[card.fault]\nstuk = [1]\n", "m.toml:7: unknown key \"stuk\" in [card.fault]"},
    {kAtiCard + "[card.pci]\n", "m.toml:5: unknown key \"pci\" in [card]"},
    {"card = 5\n", "m.toml:1: \"card\" must be an array of tables ([[card]])"},
    {"[[card]]\nvendor = 0x1002\ndevice = 1\n", "m.toml:1: a card needs \"at\""},
    {"[[card]]\nat = \"01:00.0\"\ndevice = 1\n", "m.toml:1: a card needs \"vendor\""},
    {"[[card]]\nat = \"01:00.0\"\nvendor = 1\n", "m.toml:1: a card needs \"device\""},
    // Types
    {kAtiCard + "revision = \"A\"\n", "m.toml:5: \"revision\" must be an integer"},
    {kAtiCard + "bar0 = 3.5\n", "m.toml:5: \"bar0\" must be an integer"},
    {kAtiCard + "[card.ati]\nprotected = 1\n", "m.toml:6: \"protected\" must be true or false"},
    {kAtiCard + "[card.ati]\nflash = 39\n", "m.toml:6: \"flash\" must be a string"},
    {kAtiCard + "ati = 4\n", "m.toml:5: \"ati\" must be a table"},
    {kAtiCard + "[card.nv]\nserial = \"yes\"\n", "m.toml:6: \"serial\" must be true or false"},
    {kAtiCard + "[card.ati]\nid = [0x1F]\n", "m.toml:6: \"id\" must be [maker, device], two integers from 0 to 0xFF"},
    {kAtiCard + "[card.ati]\nid = [0x1F, 0x100]\n",
     "m.toml:6: \"id\" must be [maker, device], two integers from 0 to 0xFF"},
    {kAtiCard + "[card.ati]\n[card.fault]\nstuck = 5\n", "m.toml:7: \"stuck\" must be an array of ROM offsets"},
    {kAtiCard + "[card.ati]\n[card.fault]\nstuck = [1,\n-2]\n",
     "m.toml:8: \"stuck\" must be an array of ROM offsets from 0 to 0xFFFFFFFF"},
    // Ranges
    {"privilege = 4\n", "m.toml:1: \"privilege\" must be from 0 to 3, not 4"},
    {kAtiCard + "revision = 0x100\n", "m.toml:5: \"revision\" must be from 0 to 0xFF, not 0x100"},
    {kAtiCard + "class = 16777216\n", "m.toml:5: \"class\" must be from 0 to 0xFFFFFF, not 16777216"},
    {kAtiCard + "command = 0x10000\n", "m.toml:5: \"command\" must be from 0 to 0xFFFF, not 0x10000"},
    {"[[card]]\nat = \"01:00.0\"\nvendor = -1\ndevice = 1\n", "m.toml:3: \"vendor\" must be from 0 to 0xFFFF, not -1"},
    {kAtiCard + "bar1 = 0x100000000\n", "m.toml:5: \"bar1\" must be from 0 to 0xFFFFFFFF, not 0x100000000"},
    {kAtiCard + "[card.ati]\nrom_type = 16\n", "m.toml:6: \"rom_type\" must be from 0 to 15, not 16"},
    {kAtiCard + "[card.ati]\nstrap = 0x10\n", "m.toml:6: \"strap\" must be from 0 to 15, not 0x10"},
    {kAtiCard + "[card.nv]\n[card.fault]\npower_cut = -1\n", "m.toml:7: \"power_cut\" must be from 0 to 0xFFFFFFFF, not -1"},
    {kAtiCard + "[card.nv]\n[card.fault]\nsignal = [\"SIGUSR1\", 5]\n", "m.toml:7: " + kSignalShape},
    {kAtiCard + "[card.nv]\n[card.fault]\nsignal = [\"SIGTERM\", -1]\n", "m.toml:7: " + kSignalShape},
    {kAtiCard + "[card.nv]\n[card.fault]\nsignal = \"SIGTERM\"\n", "m.toml:7: " + kSignalShape},
    {kAtiCard + "[card.nv]\n[card.fault]\nsignal = [\"SIGTERM\"]\n", "m.toml:7: " + kSignalShape},
    // Names
    {kAtiCard + "link = \"isa\"\n", "m.toml:5: \"link\" must be \"agp\", \"pcie\" or \"pci\", not \"isa\""},
    {kAtiCard + "[card.ati]\nwiring = \"crossed\"\n",
     "m.toml:6: \"wiring\" must be \"normal\", \"remapped\" or \"inverted\", not \"crossed\""},
    {kAtiCard + "[card.ati]\nflash = \"SST39XX010\"\n", "m.toml:6: unknown flash part \"SST39XX010\""},
    {kAtiCard + "[card.nv]\neeprom = \"Flashy\"\n", "m.toml:6: unknown EEPROM part \"Flashy\""},
    // Places
    {"[[card]]\nat = \"1:00\"\nvendor = 1\ndevice = 1\n",
     "m.toml:2: \"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not \"1:00\""},
    {"[[card]]\nat = \"01:20.0\"\nvendor = 1\ndevice = 1\n",
     "m.toml:2: \"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not \"01:20.0\""},
    {"[[card]]\nat = \"01:00.8\"\nvendor = 1\ndevice = 1\n",
     "m.toml:2: \"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not \"01:00.8\""},
    {"[[card]]\nat = \"zz:00.0\"\nvendor = 1\ndevice = 1\n",
     "m.toml:2: \"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not \"zz:00.0\""},
    {"[[card]]\nat = \"01:00.0 \"\nvendor = 1\ndevice = 1\n",
     "m.toml:2: \"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not \"01:00.0 \""},
    {"[[card]]\nat = 0x100\nvendor = 1\ndevice = 1\n", "m.toml:2: \"at\" must be a string"},
    {kAtiCard + "\n" + kAtiCard, "m.toml:7: two cards at 01:00.0"},
    {kAtiCard + "[card.ati]\n[card.nv]\n", "m.toml:6: a card cannot have both [card.ati] and [card.nv]"},
    {kAtiCard + "[card.fault]\nbusy = true\n", "m.toml:5: [card.fault] needs a flash part: [card.ati] or [card.nv]"},
    // Base addresses, against the ranges the card decodes
    {kAtiCard + "bar0 = 0xE0000000\n[card.ati]\n" + kSecondCard + "bar0 = 0xE0000000\n[card.ati]\n",
     "m.toml:11: \"bar0\" of 02:00.0 (0xE0000000 to 0xE000FFFF) overlaps \"bar0\" of 01:00.0 (0xE0000000 to 0xE000FFFF)"},
    {kAtiCard + "bar0 = 0xE0000000\n[card.ati]\n" + kSecondCard + "bar2 = 0xE000F000\n[card.ati]\n",
     "m.toml:11: \"bar2\" of 02:00.0 (0xE000F000 to 0xE000FFFF) overlaps \"bar0\" of 01:00.0 (0xE0000000 to 0xE000FFFF)"},
    {kAtiCard + "rom_bar = 0xE0000000\nbar0 = 0xE0000000\n[card.ati]\n",
     "m.toml:6: \"bar0\" of 01:00.0 (0xE0000000 to 0xE000FFFF) overlaps \"rom_bar\" of 01:00.0 (0xE0000000 to 0xE000FFFF)"},
    {kAtiCard + "bar1 = 0xD000\n[card.ati]\n" + kSecondCard + "bar1 = 0xD000\n[card.ati]\n",
     "m.toml:11: \"bar1\" of 02:00.0 (0xD000 to 0xD0FF) overlaps \"bar1\" of 01:00.0 (0xD000 to 0xD0FF)"},
    {kAtiCard + "bar0 = 0xE0001000\n[card.ati]\n", "m.toml:5: \"bar0\" = 0xE0001000 is not a multiple of its size 0x10000"},
    {kAtiCard + "rom_bar = 0xE0000800\n[card.ati]\n",
     "m.toml:5: \"rom_bar\" = 0xE0000800 is not a multiple of the ROM size 0x10000"},
    {kAtiCard + "bar1 = 0xFFC0\n[card.ati]\n", "m.toml:5: \"bar1\" = 0xFFC0 is not a multiple of its size 0x100"},
    {kAtiCard + "bar1 = 0x10000\n[card.ati]\n", "m.toml:5: \"bar1\" = 0x10000 lies beyond the I/O ports (0 to 0xFFFF)"},
    {kAtiCard + "bar3 = 0xE0000000\n[card.ati]\n", "m.toml:5: \"bar3\": this card has no base address register 3"},
    {kAtiCard + "bar0 = 0xE0000000\n", "m.toml:5: \"bar0\": this card has no base address register 0"},
    {kAtiCard + "rom_bar = 0xE0000000\n", "m.toml:5: \"rom_bar\": this card has no expansion ROM"},
    // Images
    {kAtiCard + "[card.ati]\nimage = \"adir\"\n", "m.toml:6: image \"adir\" is a folder"},
};

// The whole message is compared, so extra text or a second line fails too. EXPECT rather than
// ASSERT lets the loop go on, and one run shows every case that differs, each with its TOML text.
TEST(MachineFile, EachBadFileStopsWithItsOneLine) {
    for (const BadFile& bad : kBadFiles) EXPECT_EQ(machineProblemWith(bad.toml), bad.message) << bad.toml;
}

// The wording of a syntax error is not fixed here; only its start and its being one line are
// checked.
TEST(MachineFile, TomlSyntaxErrorsNameTheirLine) {
    for (const char* toml : {"[[card]]\nat = \n", "privilege = 0\nprivilege = 1\n", "[[card]\n"}) {
        std::string problem = machineProblemWith(toml);
        std::string expectedLine = std::string(toml).find("privilege = 1") != std::string::npos ? "2" : "";
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the file's name.
        EXPECT_EQ(problem.rfind("m.toml:", 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line: " << problem;
        if (!expectedLine.empty()) {
            EXPECT_EQ(problem.rfind("m.toml:" + expectedLine + ": ", 0), 0u) << problem;
        }
    }
}

TEST(MachineFile, AMissingMachineFileIsNamed) {
    // No test may create absent.toml, since the folder is shared by the whole run.
    fs::path missing = scratchFolder() / "absent.toml";
    try {
        sim::loadMachineFile(missing);
        // Without this a load that raised no error would let the test pass.
        FAIL() << "no error";
    } catch (const sim::MachineFileError& error) {
        // No line number is expected, as no line was read: the full path is followed directly by
        // the problem.
        EXPECT_EQ(std::string(error.what()), missing.string() + ": cannot open the machine file: No such file or directory");
    }
}

TEST(MachineFile, GoodValuesNeedNoComplaint) {
    // Values at the edge of what is allowed. An empty text is a machine without cards. bar1 and
    // bar2 may both be 0xD000 because one is in I/O ports and the other in memory, two separate
    // address spaces. An empty "stuck" list and an image that does not exist yet are accepted, and
    // the last card has the highest bus, device and function along with the lowest vendor and
    // highest device number.
    const std::string good[] = {
        "",
        "privilege = 3\n",
        kAtiCard + "link = \"pcie\"\nrom_bar = 0\nbar1 = 0xD000\nbar2 = 0xD000\n[card.ati]\nflash = \"none\"\n",
        kAtiCard + "[card.nv]\neeprom = \"none\"\n[card.fault]\nstuck = []\n",
        kAtiCard + "[card.ati]\nimage = \"not-there-yet.rom\"\n",
        "[[card]]\nat = \"FF:1F.7\"\nvendor = 0\ndevice = 0xFFFF\n",
    };
    for (const std::string& toml : good) EXPECT_EQ(machineProblemWith(toml), "no problem") << toml;
}

// The checks are made on the description the loader returns; no machine is built from this file.
TEST(MachineFile, EveryKeyReachesTheMachineDescription) {
    fs::path folder = scratchFolder();
    {
        // The stream lives in a block of its own so that it is closed, and its text written out,
        // before loadMachineFile opens the file.
        std::ofstream file(folder / "full.toml");
        file << "privilege = 3\n"
                "[[card]]\nat = \"0A:1F.2\"\nvendor = 0x1002\ndevice = 0x5B60\nrevision = 0x81\nclass = 0x038000\n"
                "command = 0x0002\nlink = \"pcie\"\nbar5 = 0x1234\nrom_bar = 0\n"
                "[card.ati]\nrom_type = 9\nstrap = 5\nflash = \"none\"\nwiring = \"inverted\"\nimage = \"card0.rom\"\n"
                "protected = false\nid = [0x1F, 0x40]\n"
                "[card.fault]\nstuck = [0x1234, 0]\nerase_hangs = true\nbusy = true\nignore_writes = true\n"
                "unprotected_writes = true\nwel_stuck = true\npins_stuck = true\npower_cut = 77\n"
                "signal = [\"SIGHUP\", 9]\n"
                "[[card]]\nat = \"02:00.0\"\nvendor = 0x10DE\ndevice = 0x0040\nlink = \"pci\"\n"
                "[card.nv]\neeprom = \"none\"\nserial = true\npfb = false\nimage = \"/abs/nv.rom\"\nprotected = true\n";
    }
    sim::MachineDescription machine = sim::loadMachineFile(folder / "full.toml");
    EXPECT_EQ(machine.privilege, 3u);
    // ASSERT, because the references below index both cards.
    ASSERT_EQ(machine.cards.size(), 2u);
    const sim::CardDescription& ati = machine.cards[0];
    EXPECT_EQ(ati.at.text(), "0A:1F.2");
    // Device and function packed in one byte, the device in the upper five bits: 0x1F * 8 + 2 =
    // 0xFA.
    EXPECT_EQ(ati.at.devfn(), 0xFA);
    EXPECT_EQ(ati.vendor, 0x1002);
    EXPECT_EQ(ati.device, 0x5B60);
    EXPECT_EQ(ati.revision, 0x81);
    EXPECT_EQ(ati.classCode, 0x038000u);
    EXPECT_EQ(ati.command, 0x0002);
    EXPECT_EQ(ati.link, sim::Link::Pcie);
    EXPECT_EQ(ati.bars[5], 0x1234u);
    // A base address left out stays empty instead of becoming 0, which keeps it apart from one the
    // file gives.
    EXPECT_FALSE(ati.bars[0].has_value());
    EXPECT_EQ(ati.romBar, 0u);
    EXPECT_EQ(ati.kind, sim::ChipKind::Ati);
    EXPECT_EQ(ati.ati.romType, 9u);
    EXPECT_EQ(ati.ati.strap, 5u);
    // The text has no such key under [card.ati]; this follows from link = "pcie" in [card].
    EXPECT_TRUE(ati.ati.pciExpress);
    EXPECT_EQ(ati.ati.wiring, sim::Wiring::Inverted);
    const sim::CardFlashConfig& flash = ati.ati.flash;
    EXPECT_EQ(flash.part, "none");
    EXPECT_EQ(flash.image, folder / "card0.rom") << "relative to the machine file's folder";
    EXPECT_EQ(flash.protectedFlag, false);
    // The outer parentheses keep the macro from splitting its arguments at the commas within the
    // braces.
    EXPECT_EQ(flash.id, (std::pair<uint8_t, uint8_t>{0x1F, 0x40}));
    // The offsets keep the order of the file; they are not sorted.
    EXPECT_EQ(flash.stuck, (std::vector<uint32_t>{0x1234, 0}));
    EXPECT_TRUE(flash.eraseHangs && flash.busy && flash.ignoreWrites && flash.unprotectedWrites && flash.welStuck &&
                flash.pinsStuck);
    // Although written in [card.fault], the power cut and the signal are kept with the card, while
    // the faults checked above are kept with its flash part.
    EXPECT_EQ(ati.powerCut, 77u);
    EXPECT_EQ(ati.faultSignal, SIGHUP);
    EXPECT_EQ(ati.signalAfter, 9u);

    const sim::CardDescription& nv = machine.cards[1];
    EXPECT_EQ(nv.kind, sim::ChipKind::Nv);
    EXPECT_EQ(nv.classCode, 0x030000u) << "VGA by default";
    EXPECT_EQ(nv.command, 0x0007) << "I/O, memory and bus master by default";
    EXPECT_TRUE(nv.nv.serial);
    EXPECT_FALSE(nv.nv.pfb);
    // An absolute image path is kept as given, not put under the machine file's folder.
    EXPECT_EQ(nv.nv.flash.image, fs::path("/abs/nv.rom"));
    EXPECT_EQ(nv.nv.flash.protectedFlag, true);
    EXPECT_FALSE(nv.nv.flash.id.has_value());
    // This card has no [card.fault], and both counts are then 0.
    EXPECT_EQ(nv.powerCut, 0u);
    EXPECT_EQ(nv.signalAfter, 0u);
    EXPECT_EQ(machine.sourceName, (folder / "full.toml").string());

    // The same key followed one step further, from a text into a running machine.
    auto machineFromText = sim::Machine::fromText("privilege = 2\n", folder, simtest::testOptions());
    EXPECT_EQ(machineFromText->stackPrivilege(), 2u);
}

TEST(MachineFile, LeftOutBaseAddressesAreAssignedFreeAlignedAndBelow2G) {
    // Card 2 takes the first address the machine would hand out.
    auto machine = simtest::testMachine(kAtiCard + "[card.ati]\n" + kSecondCard + "bar0 = 0x40000000\nbar1 = 0x1000\n[card.ati]\n" +
                                        "[[card]]\nat = \"03:00.0\"\nvendor = 0x10DE\ndevice = 0x0040\n[card.nv]\n");
    // Ranges are half open: `end` is the first address past the range. 64 bits hold the end of a
    // range that reaches the top of 32-bit space, 0x100000000, without wrapping to 0.
    struct Range {
        bool io;
        uint64_t start, end;
    };
    std::vector<Range> ranges;
    for (const auto& [location, function] : machine->pci().functions()) {
        const sim::ConfigSpace& config = function.config;
        sim::CardDevice& card = machine->card(function.card);
        for (int bar = 0; bar < 6; ++bar) {
            sim::BarShape shape = card.barShape(bar);
            if (shape.kind == sim::BarShape::Unused) continue;
            uint32_t base = config.barBase(bar);
            bool io = shape.kind == sim::BarShape::Io;
            EXPECT_EQ(base % shape.size, 0u);
            if (io) {
                // The end is exclusive, so 0x10000 is allowed: the last port used is then 0xFFFF.
                EXPECT_GE(base, 0x1000u);
                EXPECT_LE(base + shape.size, 0x10000u);
            } else {
                EXPECT_GE(base, 0x100000u);
                // Widened before the addition, so that a base near 4G cannot wrap round and pass
                // as low.
                EXPECT_LE(uint64_t(base) + shape.size, 0x80000000u);
            }
            ranges.push_back({io, base, uint64_t(base) + shape.size});
        }
        EXPECT_EQ(config.romBase() % card.romSize(), 0u);
        // Zero is a multiple of every size, so the alignment check alone would let an unassigned
        // ROM through.
        EXPECT_NE(config.romBase(), 0u);
        // The ROM is entered as memory, so it is compared with the memory BARs of every card too.
        ranges.push_back({false, config.romBase(), uint64_t(config.romBase()) + card.romSize()});
    }
    // Two ranges overlap when each starts before the other ends. Neighbours that only touch pass,
    // such as one ending at 0x40010000 and one starting there. Ports and memory are never compared
    // with each other.
    for (size_t a = 0; a < ranges.size(); ++a)
        for (size_t b = a + 1; b < ranges.size(); ++b)
            EXPECT_FALSE(ranges[a].io == ranges[b].io && ranges[a].start < ranges[b].end &&
                         ranges[b].start < ranges[a].end)
                << "ranges " << a << " and " << b;
    EXPECT_EQ(machine->pci().find(2, 0)->config.barBase(0), 0x40000000u) << "a given address stays";
    // The card at 01:00.0 comes first in the file, yet it has to make way for the address given to
    // the second: 0x40000000 + 0x10000 = 0x40010000. Given addresses must therefore be known
    // before any is assigned.
    EXPECT_EQ(machine->pci().find(1, 0)->config.barBase(0), 0x40010000u) << "the lowest free one";
    // Likewise for ports: the second card's 0x100 ports at 0x1000 push this one to 0x1100.
    EXPECT_EQ(machine->pci().find(1, 0)->config.barBase(1), 0x1100u);
}

}  // namespace
