// "-s" given bad input: a size text that is not a number touches no file, a
// damaged ROM is saved whole, and a save that fails keeps the file it would
// have replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "read_commands_machine.h"
#include "tests/support/file_size_limit.h"

namespace readcommands::save_bad_input_test {

namespace fs = std::filesystem;

// The image is taken by value and its device ID overwritten, so one shared layout such as the
// damaged one can serve several chips while card and ROM still agree.
Card parallelCard(uint16_t device, biosimage::Image image = {}) {
    image.device = device;
    return Card{.device = device, .rom = biosimage::build(image)};
}

Card serialCard(uint16_t device, unsigned romType, const char* flash, biosimage::Image image = {}) {
    image.device = device;
    return Card{.device = device, .romType = romType, .flash = flash, .rom = biosimage::build(image)};
}

// Sorted because directory_iterator gives entries in no fixed order; callers must sort the list
// they compare with.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveBadInput, SizeTextThatIsNotANumberTouchesNoFile) {
    struct Case { std::vector<std::string> arguments; const char* line; };
    // The whole text must be decimal: 12k fails on its last character and 0x10 is not read as hex.
    // A second "-s" in this place is taken as the size, not as another command, so b.rom must not
    // appear. The checks use arguments[2] as their label, so a case needs at least three
    // arguments.
    const Case cases[] = {
        {{"-s", "new.rom", "abc"}, "Size \"abc\" is not a decimal number of kbytes.\n"},
        {{"-s", "new.rom", "0x10"}, "Size \"0x10\" is not a decimal number of kbytes.\n"},
        {{"-s", "new.rom", "-s", "b.rom"}, "Size \"-s\" is not a decimal number of kbytes.\n"},
        {{"-s", "new.rom", "12k"}, "Size \"12k\" is not a decimal number of kbytes.\n"},
    };
    const std::string old(65536, '\x5A');
    for (const Case& c : cases) {
        scenario::Directory directory;
        Card card = parallelCard(0x5159);
        readcommands::install(directory, {card});
        // The target exists beforehand, so that opening or truncating it before the size is
        // checked would show.
        directory.write("new.rom", old);
        scenario::Result result = directory.run(c.arguments);
        EXPECT_EQ(result.out, readcommands::kBanner + c.line) << c.arguments[2];
        EXPECT_EQ(result.status, 1) << c.arguments[2];
        EXPECT_EQ(directory.read("new.rom"), old) << c.arguments[2];
        EXPECT_FALSE(directory.exists("b.rom"));
    }
}

// A length byte of 0 (a damaged or erased ROM) without a size text: the
// backup is the whole part, or the whole window when the part's size is not
// known, and the HDCP area is still left out.
TEST(SaveBadInput, RomWithoutLengthIsSavedWhole) {
    struct Case { const char* what; Card card; size_t partSize; size_t saved; };
    const biosimage::Image damaged{.lengthByte = 0, .checksum = biosimage::Checksum::Untouched};
    // The 64 KB serial part is saved once, not as the doubled window, because its size is known.
    // On HDCP chips the last 1 KB is dropped from 64 KB on the parallel card and from 128 KB on
    // the serial one, giving 64,512 and 130,048 bytes.
    const Case cases[] = {
        {"parallel, window", parallelCard(0x5159, damaged), 0x20000, 0x20000},
        {"64 KB serial part", serialCard(0x5159, 6, "M25P05", damaged), 0x10000, 0x10000},
        {"128 KB serial part", serialCard(0x5159, 5, "AT25F1024", damaged), 0x20000, 0x20000},
        {"HDCP chip, parallel", parallelCard(0x4C57, damaged), 0x20000, 64512},
        {"HDCP chip, 128 KB serial part", serialCard(0x5157, 5, "AT25F1024", damaged), 0x20000, 130048},
    };
    for (const Case& c : cases) {
        scenario::Directory directory;
        readcommands::install(directory, {c.card});
        scenario::Result result = directory.run({"-s", "out.rom"});
        std::string part = readcommands::partContents(c.card.rom, c.partSize);
        // For the 64 KB part, the cut at 65,536 leaves exactly the first copy.
        std::string expected = (c.partSize < 0x20000 ? part + part : part).substr(0, c.saved);
        EXPECT_EQ(result.out, readcommands::kBanner + savedLines("out.rom", expected)) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(directory.read("out.rom"), expected) << c.what;
    }
}

// The card's 64 KB image is written back under the limit; the 128 KB save
// is not.
TEST(SaveBadInput, FailedSaveKeepsTheOldFile) {
    struct Case { const char* what; const char* file; bool old; };
    const Case cases[] = {
        {"over an 8 KB backup", "old.rom", true},
        {"a new name", "z.rom", false},
    };
    for (const Case& c : cases) {
        scenario::Directory directory;
        Card card = serialCard(0x5159, 6, "M25P05");
        readcommands::install(directory, {card});
        const std::string old(8192, '\x33');
        if (c.old) directory.write(c.file, old);
        scenario::Result result;
        {
            // 96 KB lies between the two sizes involved: the 65,536-byte card image fits under it
            // and the 131,072-byte save does not. The inner block ends the limit's lifetime before
            // the files are checked.
            scenario::FileSizeLimit limit(96 * 1024);
            ASSERT_TRUE(limit.ok());
            result = directory.run({"-s", c.file, "128"});
        }
        std::string part = readcommands::partContents(card.rom, 0x10000);
        // The report gives the full 131,072 bytes although the write fails, because it describes
        // what was read from the card.
        EXPECT_EQ(result.out, readcommands::kBanner + savedLines(c.file, part + part) + "File write error.\n")
            << c.what;
        EXPECT_EQ(result.status, 1) << c.what;
        if (c.old) {
            EXPECT_EQ(directory.read(c.file), old) << c.what;
        }
        // The full listing catches leftovers under any name: neither a partial z.rom nor a
        // temporary file may remain, and old.rom is expected only where it existed before.
        std::vector<std::string> expected = {"card0.rom", "machine.toml", "vevederu.cfg"};
        if (c.old) expected.push_back(c.file);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(directory.path()), expected) << c.what;
        EXPECT_EQ(directory.read("card0.rom"), part) << c.what;
    }
}

// A device is written in place, and its write error is not taken for a save.
TEST(SaveBadInput, DeviceWriteErrorIsReported) {
    scenario::Directory directory;
    Card card = parallelCard(0x5159);
    readcommands::install(directory, {card});
    // On Linux, /dev/full can be opened but answers writes with "no space left", so the failure
    // comes at the write and not at the open. With buffered output, 1 KB may reach the device only
    // on flush or close, so an error at that point has to be noticed too.
    scenario::Result result = directory.run({"-s", "/dev/full", "1"});
    EXPECT_EQ(result.out, readcommands::kBanner +
                              savedLines("/dev/full", readcommands::text(card.rom).substr(0, 1024)) +
                              "File write error.\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace readcommands::save_bad_input_test
