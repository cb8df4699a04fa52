// A captured machine of a simulated machine must answer as the machine did:
// the same -i, -v, -c and -s transcripts and exit statuses, the same saved
// file, and a rehearsed flash that ends as the real one (console, status and
// the ROM afterwards). The machine file names each part as the catalogue
// does, or takes the override path for a part the catalogue lacks.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/capture/capture_run.h"
#include "tools/bios_image_builder.h"

namespace capture_test {
namespace {

using Arguments = std::vector<std::string>;

const Arguments kReadCommands[] = {{"-i"}, {"-v"}, {"-c"}, {"-s", "saved.rom"}};

// One card on AGP (chip 5159h, parallel) or PCI Express (5B60h, serial).
std::string parallelCard(const std::string& flashLines) {
    return "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\nlink = \"agp\"\n"
           "[card.ati]\nrom_type = 4\nimage = \"card0.rom\"\n" + flashLines;
}
std::string serialCard(const std::string& flashLines) {
    return "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5B60\nlink = \"pcie\"\n"
           "[card.ati]\nrom_type = 7\nimage = \"card0.rom\"\n" + flashLines;
}

// An NVIDIA board (chip 0322h) with its EEPROM.
std::string nvidiaBoard(const std::string& eeprom, bool serial) {
    return "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n[card.nv]\neeprom = \"" + eeprom +
           "\"\nserial = " + (serial ? "true" : "false") + "\nimage = \"card0.rom\"\n";
}

// NVIDIA images: BIOS version 4.34.20.21 in the Control Block, the board's
// maker block; `fill` tells the card's image from the file to flash.
std::string nvidiaImage(uint8_t fill) {
    biosimage::Image layout{.size = 64 * 1024, .vendor = 0x10DE, .device = 0x0322, .partNumber = "", .fill = fill};
    layout.maker = biosimage::MakerBlock{.model = "KV5200", .variant = 3};
    layout.patches.push_back({0x600, {0xFF, 0x7F, 0x4E, 0x56, 0x00, 0x01, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04}});
    biosimage::Bytes bytes = biosimage::build(layout);
    return std::string(bytes.begin(), bytes.end());
}

struct RehearsalCase {
    const char* name = nullptr;
    const char* example = nullptr;  // an example folder as it stands, or nullptr
    std::string machine{};          // else this machine.toml with the examples' files
    std::string moreChipDefinitions{};
    std::string boardFile{};        // BNDN.INI, when not empty
    const char* cardImage = nullptr;  // the examples' image the machine's card0.rom is (else an NVIDIA one)
    std::vector<std::string> capturedLines{};  // lines machine.toml must hold
    std::string lastLines{};                   // and the lines it must end with
    Arguments flash{};                // a flash to rehearse, or empty
    bool partRead = true;             // false: the part cannot be read, so no image is captured
};

const RehearsalCase kRehearsalCases[] = {
    {.name = "ParallelCard", .example = "agp-parallel",
     .capturedLines = {"flash = \"SST39VF010\"", "wiring = \"normal\"", "link = \"agp\""},
     .flash = {"-p", "new.rom"}},
    {.name = "TwoCards", .example = "two-cards",
     .capturedLines = {"flash = \"M25P05\"", "protected = false", "at = \"02:00.0\"", "command = 0x0006",
                       "class = 0x038000", "link = \"pcie\"", "rom_type = 6"},
     .flash = {"-pm", "1", "new-card1.rom"}},
    {.name = "TwoCardsWithBoardFile", .example = "two-cards", .boardFile = "[BOARD]\nbn=0x02\ndn=0x00\n",
     .flash = {"-pm", "-bndn", "new-card1.rom"}},
    {.name = "SerialCardWithBlockProtection", .machine = serialCard("flash = \"SST25VF512\"\n"),
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"SST25VF512\"", "protected = true"},
     .flash = {"-p", "new-card1.rom"}},
    // Two parts answer 15h alike; the window tells them apart by whether
    // it repeats after 64 KB.
    {.name = "SerialPartSharingItsId64K", .machine = serialCard("flash = \"AT25F512\"\n"),
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"AT25F512\""}},
    {.name = "SerialPartSharingItsId128K", .machine = serialCard("flash = \"AT25F1024\"\n"),
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"AT25F1024\""}},
    {.name = "RemappedLines", .machine = parallelCard("flash = \"SST39SF010\"\nwiring = \"remapped\"\n"),
     .cardImage = "agp-parallel/card0.rom", .capturedLines = {"flash = \"SST39SF010\"", "wiring = \"remapped\""},
     .flash = {"-p", "new.rom"}},
    // The R200 board whose address lines and written data are complemented.
    {.name = "InvertedLines",
     .machine = "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x514C\nlink = \"agp\"\n"
                "[card.ati]\nrom_type = 4\nflash = \"AT49F010\"\nwiring = \"inverted\"\nimage = \"card0.rom\"\n",
     .moreChipDefinitions = "asic 514C FFFF R200 FFFF 0 0\nwr_en 30 FFFFFFFF 80\nwr_dis 30 FFFFFF7F 0\n",
     .cardImage = "agp-parallel/card0.rom", .capturedLines = {"flash = \"AT49F010\"", "wiring = \"inverted\""}},
    {.name = "PageWriteEeprom", .machine = parallelCard("flash = \"AT29C512\"\n"),
     .cardImage = "agp-parallel/card0.rom", .capturedLines = {"flash = \"AT29C512\""}},
    // A re-marked part: its ID belongs to no catalogue part; the chip
    // definitions know it as a 128 KB part programmed byte by byte.
    {.name = "PartOutsideTheCatalogue", .machine = parallelCard("flash = \"SST39VF010\"\nid = [0x1F, 0x40]\n"),
     .moreChipDefinitions = "rom 401F XT49F010 20000 0\n", .cardImage = "agp-parallel/card0.rom",
     .capturedLines = {"flash = \"AT49F001\"", "id = [0x1F, 0x40]",
                       "# the part answers the ID 1Fh 40h, which no catalogue part has: the closest JEDEC flash "
                       "part of 128 KB stands in, with that ID"},
     .flash = {"-p", "new.rom"}},
    {.name = "SerialPartOutsideTheCatalogue", .machine = serialCard("flash = \"Pm25LV512\"\nid = [0x9D, 0x55]\n"),
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"Pm25LV512\"", "id = [0x9D, 0x55]"}},
    {.name = "ReadOnlyRom", .machine = parallelCard("flash = \"rom\"\n"), .cardImage = "agp-parallel/card0.rom",
     .capturedLines = {"flash = \"rom\"",
                       "# the ROM answers no flash ID: a read-only ROM (EPROM or mask ROM)"},
     .flash = {"-p", "new.rom"}},
    // Chips the program reaches without a definition of their own: none
    // fits the device, or only one for the other kind of ROM.
    {.name = "ChipWithoutDefinition",
     .machine = "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x4E44\n"
                "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\nimage = \"card0.rom\"\n",
     .cardImage = "agp-parallel/card0.rom",
     .capturedLines = {"flash = \"rom\"",
                       "# no chip definition of vevederu.cfg fits this chip, so the program never reaches its "
                       "part: written as a read-only ROM holding what the window shows"}},
    {.name = "DefinitionOfTheOtherKind",
     .machine = "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n"
                "[card.ati]\nrom_type = 6\nflash = \"M25P05\"\nimage = \"card0.rom\"\n",
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"M25P05\"", "rom_type = 6"}},
    // Another maker's display function first on the bus decides what the
    // program says of the card: the capture keeps it as a plain function.
    {.name = "AnotherMakersDisplayFirst",
     .machine = "[[card]]\nat = \"00:02.0\"\nvendor = 0x8086\ndevice = 0x0166\nlink = \"pcie\"\n" +
                parallelCard("flash = \"SST39VF010\"\n"),
     .cardImage = "agp-parallel/card0.rom", .capturedLines = {"vendor = 0x8086", "at = \"00:02.0\""}},
    {.name = "SecondDisplayHead",
     .machine = parallelCard("flash = \"SST39VF010\"\n") +
                "[[card]]\nat = \"01:00.1\"\nvendor = 0x1002\ndevice = 0x5D4F\nclass = 0x038000\n",
     .cardImage = "agp-parallel/card0.rom",
     // Last in the file, and with no chip table.
     .lastLines = "at = \"01:00.1\"\nvendor = 0x1002\ndevice = 0x5D4F\nrevision = 0x00\nclass = 0x038000\n"
                  "command = 0x0007\nlink = \"agp\"\n",
     .flash = {"-p", "new.rom"}},
    {.name = "NvidiaParallelBoard", .machine = nvidiaBoard("SST39SF010", false),
     .capturedLines = {"eeprom = \"SST39SF010\"", "serial = false", "pfb = true"}, .flash = {"-p", "new.rom"}},
    {.name = "NvidiaSerialBoard", .machine = nvidiaBoard("M25P10", true),
     .capturedLines = {"eeprom = \"M25P10\"", "serial = true", "protected = false"}, .flash = {"-p", "new.rom"}},
    {.name = "NvidiaSerialBoardOutsideTheCatalogue",
     .machine = nvidiaBoard("SST25VF512", true) + "id = [0xBF, 0x4A]\n",
     .capturedLines = {"eeprom = \"SST25VF512\"", "id = [0xBF, 0x4A]", "protected = true"}},
    {.name = "NvidiaBoardWhosePinsDoNotSwitch",
     .machine = nvidiaBoard("SST39SF010", false) + "[card.fault]\npins_stuck = true\n",
     .capturedLines = {"eeprom = \"none\"", "pins_stuck = true"}, .flash = {"-p", "new.rom"},
     .partRead = false},
};

class Rehearsal : public ::testing::TestWithParam<RehearsalCase> {
protected:
    void SetUp() override {
        const RehearsalCase& c = GetParam();
        copyExample(folder, c.example != nullptr ? c.example : "two-cards");
        if (c.example == nullptr) {
            folder.write("machine.toml", c.machine);
            fs::remove(folder / "card1.rom");
            const fs::path examples = fs::path(TARNVEL_SOURCE_DIR) / "examples";
            folder.write("card0.rom", c.cardImage != nullptr ? scenario::readFile(examples / c.cardImage)
                                                             : nvidiaImage(0xA5));
            folder.write("new.rom", c.cardImage != nullptr ? scenario::readFile(examples / "agp-parallel/new.rom")
                                                           : nvidiaImage(0x5A));
        }
        folder.write("vevederu.cfg", folder.read("vevederu.cfg") + c.moreChipDefinitions);
        if (!c.boardFile.empty()) folder.write("BNDN.INI", c.boardFile);
    }

    scenario::Directory folder;
};

TEST_P(Rehearsal, CapturedMachineAnswersAsTheMachineDid) {
    const RehearsalCase& c = GetParam();
    scenario::Result capture = runCapture(folder, {"twin"});
    ASSERT_EQ(capture.status, 0) << capture.out << capture.err;
    const fs::path twin = folder / "twin";
    const std::string machineFile = scenario::readFile(twin / "machine.toml");
    for (const std::string& line : c.capturedLines)
        EXPECT_NE(machineFile.find(line + "\n"), std::string::npos) << line << "\n" << machineFile;
    EXPECT_TRUE(machineFile.ends_with(c.lastLines)) << machineFile;
    EXPECT_EQ(scenario::readFile(twin / "vevederu.cfg"), folder.read("vevederu.cfg"));
    EXPECT_EQ(fs::exists(twin / "BNDN.INI"), !c.boardFile.empty());
    EXPECT_EQ(scenario::readFile(twin / "BNDN.INI"), c.boardFile);
    // The capture read the whole part: what the part holds, read from the
    // card's image file as the simulator reads it (FFh past its end).
    auto samePart = [](const std::string& a, const std::string& b) {
        const size_t size = std::max(a.size(), b.size());
        return scenario::asPart(a, size) == scenario::asPart(b, size);
    };
    for (const char* image : {"card0.rom", "card1.rom"})
        if (folder.exists(image)) {
            EXPECT_EQ(fs::exists(twin / image), c.partRead) << image;
            if (c.partRead) {
                EXPECT_TRUE(samePart(scenario::readFile(twin / image), folder.read(image))) << image;
            }
        }

    // The files the commands read (images to flash) are the user's own.
    for (const char* file : {"new.rom", "new-card1.rom"})
        if (folder.exists(file)) fs::copy_file(folder / file, twin / file);
    for (const Arguments& command : kReadCommands) {
        SCOPED_TRACE(command[0]);
        scenario::Result real = runSimIn(folder.path(), command);
        scenario::Result rehearsed = runSimIn(twin, command);
        EXPECT_EQ(rehearsed.out, real.out);
        EXPECT_EQ(rehearsed.status, real.status);
        EXPECT_EQ(rehearsed.err, real.err);
    }
    // An EEPROM the NVIDIA path does not support is saved on neither.
    EXPECT_EQ(fs::exists(twin / "saved.rom"), folder.exists("saved.rom"));
    EXPECT_TRUE(scenario::readFile(twin / "saved.rom") == folder.read("saved.rom"));

    if (c.flash.empty()) return;
    scenario::Result real = runSimIn(folder.path(), c.flash);
    scenario::Result rehearsed = runSimIn(twin, c.flash);
    EXPECT_EQ(rehearsed.out, real.out);
    EXPECT_EQ(rehearsed.status, real.status);
    for (const char* image : {"card0.rom", "card1.rom"})
        if (folder.exists(image) && c.partRead) {
            EXPECT_TRUE(samePart(scenario::readFile(twin / image), folder.read(image))) << image;
        }
}

INSTANTIATE_TEST_SUITE_P(Capture, Rehearsal, ::testing::ValuesIn(kRehearsalCases), testName);

}  // namespace
}  // namespace capture_test
