// A card's image file as a user may point at it: links are followed to the
// file they name, anything but a regular file (or none yet) is refused, as is
// a file longer than the part, a trace file that is an image or cannot be
// written, and two cards on one file; all before the program starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/file_size_limit.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;

const std::string kAti = "\nKestrova Flash Utility V1.1\n\nThis is ATi VGA card\n";
// No vevederu.cfg: the program stops at once, and the machine still writes
// the part back.
const std::string kNoConfig = kAti + "Error opening vevederu.cfg\n";

std::string machine(const std::string& image, const std::string& flash = "SST39VF010") {
    return "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n[card.ati]\nrom_type = 4\n"
           "flash = \"" + flash + "\"\nimage = \"" + image + "\"\n";  // image on line 8
}

TEST(ImageFile, AnythingButARegularFileIsRefused) {
    scenario::Directory dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo.rom").c_str(), 0600), 0);
    fs::create_symlink("loop.b", dir / "loop.a");
    fs::create_symlink("loop.a", dir / "loop.b");
    fs::create_symlink("/dev/null", dir / "null.rom");
    struct Case { const char* image; std::string err; };
    const Case cases[] = {
        {"/dev/null", "machine.toml:8: image \"/dev/null\" is not a regular file\n"},
        {"null.rom", "machine.toml:8: image \"null.rom\" is not a regular file\n"},
        {"fifo.rom", "machine.toml:8: image \"fifo.rom\" is not a regular file\n"},
        {"folder", "machine.toml:8: image \"folder\" is a folder\n"},
        {"loop.a", "machine.toml:8: image \"loop.a\": cannot follow the link \"./loop.a\": "
                   "Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        dir.write("machine.toml", machine(c.image));
        scenario::Result r = dir.run({"-i"});
        EXPECT_EQ(r.status, 2) << c.image;
        EXPECT_EQ(r.err, c.err) << c.image;
        EXPECT_EQ(r.out, "") << c.image;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.rom"));
    EXPECT_TRUE(fs::is_symlink(dir / "loop.a"));
}

TEST(ImageFile, LinksAreFollowedToTheFileTheyName) {
    scenario::Directory dir;
    fs::create_directory(dir / "store");
    const std::string old(1000, '\0');
    dir.write("store/card.rom", old);
    fs::create_symlink("store/card.rom", dir / "link.rom");
    fs::create_symlink("store/new.rom", dir / "dangling.rom");
    struct Case { const char* image; const char* target; std::string before; };
    const Case cases[] = {
        {"link.rom", "store/card.rom", old},
        {"dangling.rom", "store/new.rom", ""},  // an erased part
    };
    for (const Case& c : cases) {
        dir.write("machine.toml", machine(c.image));
        scenario::Result r = dir.run({"-v"});
        EXPECT_EQ(r.out, kNoConfig) << c.image;
        EXPECT_EQ(r.status, 1) << c.image;
        EXPECT_TRUE(fs::is_symlink(dir / c.image)) << c.image;
        // A run that changed no part writes nothing back, through the link or not.
        EXPECT_EQ(dir.read(c.target), c.before) << c.image;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "store"), fs::directory_iterator()), 1);
}

TEST(ImageFile, LongerThanThePartIsRefused) {
    scenario::Directory dir;
    const std::string image(0x10001, '\x11');
    dir.write("card0.rom", image);
    dir.write("machine.toml", machine("card0.rom", "SST39VF512"));
    scenario::Result r = dir.run({"-i"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "machine.toml:8: image \"card0.rom\" holds 65537 bytes, more than the 65536 of \"SST39VF512\"\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("card0.rom"), image);
}

TEST(ImageFile, TwoCardsOnOneFileAreRefused) {
    scenario::Directory dir;
    fs::create_symlink("card0.rom", dir / "same.rom");
    dir.write("machine.toml", machine("card0.rom") +
                                  "[[card]]\nat = \"02:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n[card.ati]\n"
                                  "rom_type = 4\nflash = \"SST39VF010\"\nimage = \"same.rom\"\n");
    scenario::Result r = dir.run({"-i"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "machine.toml:9: the cards at 01:00.0 and 02:00.0 name the same image file\n");
    EXPECT_FALSE(dir.exists("card0.rom"));
}

TEST(ImageFile, TraceFileThatIsAnImageOrCannotBeWrittenIsRefused) {
    scenario::Directory dir;
    const std::string image(0x20000, '\x22');
    dir.write("card0.rom", image);
    dir.write("machine.toml", machine("card0.rom"));
    fs::create_symlink("card0.rom", dir / "trace-link");
    struct Case { const char* trace; std::string err; };
    const Case cases[] = {
        {"card0.rom", "tarnvel-sim: the trace file card0.rom is the image of the card at 01:00.0\n"},
        {"./card0.rom", "tarnvel-sim: the trace file ./card0.rom is the image of the card at 01:00.0\n"},
        {"trace-link", "tarnvel-sim: the trace file trace-link is the image of the card at 01:00.0\n"},
        {"/dev/full", "tarnvel-sim: cannot write the trace file /dev/full: No space left on device\n"},
        {"", "tarnvel-sim: --trace needs a file name\n"},
    };
    for (const Case& c : cases) {
        scenario::Result r = dir.run({"--trace", c.trace, "-v"});
        EXPECT_EQ(r.status, 2) << c.trace;
        EXPECT_EQ(r.err, c.err) << c.trace;
        EXPECT_EQ(r.out, "") << c.trace;
        EXPECT_EQ(dir.read("card0.rom"), image) << c.trace;
    }
    // A full disk, as a file-size limit the old trace has reached: it is
    // refused and the old trace kept.
    const std::string oldTrace(4096, 't');
    dir.write("old.jsonl", oldTrace);
    {
        scenario::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        scenario::Result full = dir.run({"--trace", "old.jsonl", "-v"});
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.err, "tarnvel-sim: cannot write the trace file old.jsonl: File too large\n");
    }
    EXPECT_EQ(dir.read("old.jsonl"), oldTrace);
    // A device that takes the bytes is a trace nobody keeps, as asked.
    scenario::Result r = dir.run({"--trace", "/dev/null", "-v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kNoConfig);
}

}  // namespace
