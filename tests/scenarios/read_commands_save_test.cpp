// "-s": the ROM saved to a file, its size from the length byte or the size
// text, the HDCP area of 5157h and 4C57h cards left out.
#include <gtest/gtest.h>

#include <cstdio>

#include "read_commands_machine.h"

namespace readcommands::read_commands_save_test {

// Saves a card's ROM with "-s" and checks three things: the printed size and checksum, the exit
// status and the bytes of the file. The expected file is the start of the 128 KB window, cut to
// the size each case names. The failing runs check the message and status 1, and the card's own
// image must stay as it was after a save.
struct SaveCase {
    const char* what;
    Card card;
    size_t partSize;
    std::vector<std::string> arguments;
    size_t saved;
};

// The device goes into both the card and its image, so the two IDs agree.
Card parallelCard(uint16_t device, uint32_t imageSize) {
    return Card{.device = device, .rom = biosimage::build({.size = imageSize, .device = device})};
}

Card serialCard(uint16_t device, unsigned romType, const char* flash) {
    return Card{.device = device, .romType = romType, .flash = flash,
                .rom = biosimage::build({.size = 0x10000, .device = device})};
}

TEST(SaveCommand, SavesTheSizeItIsAskedFor) {
    // Size texts count kilobytes: 40 gives 40960 bytes, and 200 is held to 128 KB. The HDCP chips
    // lose the last 1 KB of a serial part, so 128 KB becomes 130048 and 64 KB becomes 64512. Their
    // parallel cards stop at 64512 even though the part is 128 KB. A request that ends below that
    // area, such as 32, is not shortened.
    const SaveCase cases[] = {
        {"length byte 40h", parallelCard(0x5159, 0x8000), 0x20000, {"-s", "out.rom"}, 0x8000},
        {"size text", parallelCard(0x5159, 0x8000), 0x20000, {"-s", "out.rom", "40"}, 40960},
        {"size text 0", parallelCard(0x5159, 0x8000), 0x20000, {"-s", "out.rom", "0"}, 0},
        {"size text above 128", parallelCard(0x5159, 0x8000), 0x20000, {"-s", "out.rom", "200"}, 131072},
        {"64 KB serial part, whole window", serialCard(0x5159, 6, "M25P05"), 0x10000, {"-s", "out.rom", "200"},
         131072},
        {"HDCP chip, 128 KB serial part", serialCard(0x5157, 5, "AT25F1024"), 0x20000, {"-s", "out.rom", "200"},
         130048},
        {"HDCP chip, 64 KB serial part", serialCard(0x5157, 6, "M25P05"), 0x10000, {"-s", "out.rom", "64"}, 64512},
        {"HDCP chip, below the HDCP area", serialCard(0x5157, 6, "M25P05"), 0x10000, {"-s", "out.rom", "32"},
         32768},
        {"HDCP chip, parallel, length byte 80h", parallelCard(0x4C57, 0x10000), 0x20000, {"-s", "out.rom"}, 64512},
        {"HDCP chip, parallel, size text", parallelCard(0x4C57, 0x10000), 0x20000, {"-s", "out.rom", "128"}, 64512},
    };
    for (const SaveCase& c : cases) {
        scenario::Directory directory;
        readcommands::install(directory, {c.card});
        scenario::Result result = directory.run(c.arguments);
        // The 128 KB window repeats a smaller part.
        std::string part = readcommands::partContents(c.card.rom, c.partSize);
        // A 64 KB part fills the window twice, so a 128 KB save holds two copies of it.
        std::string window = c.partSize < 0x20000 ? part + part : part;
        // For size text 0 this is an empty string, whose checksum is 0.
        std::string expected = window.substr(0, c.saved);
        EXPECT_EQ(result.out, readcommands::kBanner + savedLines("out.rom", expected)) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(directory.read("out.rom"), expected) << c.what;
        EXPECT_EQ(directory.read("card0.rom"), readcommands::text(c.card.rom)) << c.what << ": reading wrote the part back";
    }
}

TEST(SaveCommand, NeedsAFileName) {
    scenario::Directory directory;
    readcommands::install(directory, {parallelCard(0x5159, 0x8000)});
    scenario::Result result = directory.run({"-s"});
    EXPECT_EQ(result.out, readcommands::kBanner + "Format : tarnvel -s <filename> [kbytes]\n");
    EXPECT_EQ(result.status, 1);
}

TEST(SaveCommand, FileThatCannotBeCreated) {
    scenario::Directory directory;
    Card card = parallelCard(0x5159, 0x8000);
    readcommands::install(directory, {card});
    // The folder "missing" does not exist, so the open fails. The ROM has been read by then, and
    // the size and checksum lines still come before the error.
    scenario::Result result = directory.run({"-s", "missing/out.rom", "1"});
    // Size text 1 asks for 1024 bytes.
    std::string expected = readcommands::text(card.rom).substr(0, 1024);
    EXPECT_EQ(result.out, readcommands::kBanner + savedLines("missing/out.rom", expected) +
                              "\"missing/out.rom\" File open error.\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(directory.read("card0.rom"), readcommands::text(card.rom)) << "reading wrote the part back";
}

}  // namespace readcommands::read_commands_save_test
