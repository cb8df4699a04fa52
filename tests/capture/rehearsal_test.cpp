// A captured machine of a simulated machine must answer as the machine did:
// the same -i, -v, -c and -s transcripts and exit statuses, the same saved
// file, and a rehearsed flash that ends as the real one (console, status and
// the ROM afterwards). The machine file names each part as the catalogue
// does, or takes the override path for a part the catalogue lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_run.h"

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

struct RehearsalCase {
    const char* name = nullptr;
    const char* example = nullptr;  // an example folder as it stands, or nullptr
    std::string machine{};          // else this machine.toml with the examples' files
    std::string moreChipDefinitions{};
    const char* cardImage = nullptr;  // the examples' image the machine's card0.rom is
    std::vector<std::string> capturedLines{};  // lines machine.toml must hold
    Arguments flash{};                // a flash to rehearse, or empty
};

const RehearsalCase kCases[] = {
    {.name = "ParallelCard", .example = "agp-parallel",
     .capturedLines = {"flash = \"SST39VF010\"", "wiring = \"normal\"", "link = \"agp\""},
     .flash = {"-p", "new.rom"}},
    {.name = "TwoCards", .example = "two-cards",
     .capturedLines = {"flash = \"M25P05\"", "protected = false", "at = \"02:00.0\"", "command = 0x0006",
                       "class = 0x038000", "link = \"pcie\"", "rom_type = 6"},
     .flash = {"-pm", "1", "new-card1.rom"}},
    {.name = "SerialCardWithBlockProtection", .machine = serialCard("flash = \"SST25VF512\"\n"),
     .cardImage = "two-cards/card1.rom", .capturedLines = {"flash = \"SST25VF512\"", "protected = true"},
     .flash = {"-p", "new-card1.rom"}},
    {.name = "RemappedLines", .machine = parallelCard("flash = \"SST39SF010\"\nwiring = \"remapped\"\n"),
     .cardImage = "agp-parallel/card0.rom", .capturedLines = {"flash = \"SST39SF010\"", "wiring = \"remapped\""},
     .flash = {"-p", "new.rom"}},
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
};

std::string testName(const ::testing::TestParamInfo<RehearsalCase>& info) { return info.param.name; }

class Rehearsal : public ::testing::TestWithParam<RehearsalCase> {
protected:
    void SetUp() override {
        const RehearsalCase& c = GetParam();
        copyExample(folder, c.example != nullptr ? c.example : "two-cards");
        if (c.example == nullptr) {
            folder.write("machine.toml", c.machine);
            fs::remove(folder / "card1.rom");
            folder.write("card0.rom", scenario::readFile(fs::path(TARNVEL_SOURCE_DIR) / "examples" / c.cardImage));
            folder.write("new.rom", scenario::readFile(fs::path(TARNVEL_SOURCE_DIR) / "examples/agp-parallel/new.rom"));
        }
        folder.write("vevederu.cfg", folder.read("vevederu.cfg") + c.moreChipDefinitions);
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
    EXPECT_EQ(scenario::readFile(twin / "vevederu.cfg"), folder.read("vevederu.cfg"));
    // The capture read the whole part: what the simulator wrote back of it.
    for (const char* image : {"card0.rom", "card1.rom"})
        if (folder.exists(image)) {
            EXPECT_TRUE(scenario::readFile(twin / image) == folder.read(image)) << image;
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
    EXPECT_TRUE(scenario::readFile(twin / "saved.rom") == folder.read("saved.rom"));
    ASSERT_FALSE(folder.read("saved.rom").empty());

    if (c.flash.empty()) return;
    scenario::Result real = runSimIn(folder.path(), c.flash);
    scenario::Result rehearsed = runSimIn(twin, c.flash);
    EXPECT_EQ(rehearsed.out, real.out);
    EXPECT_EQ(rehearsed.status, real.status);
    for (const char* image : {"card0.rom", "card1.rom"})
        if (folder.exists(image)) {
            EXPECT_TRUE(scenario::readFile(twin / image) == folder.read(image)) << image;
        }
}

INSTANTIATE_TEST_SUITE_P(Capture, Rehearsal, ::testing::ValuesIn(kCases), testName);

}  // namespace
}  // namespace capture_test
