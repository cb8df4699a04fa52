// "-v" on a crafted ROM: escape sequences and other control characters in
// the texts read from it are shown as '.', never sent to the terminal.
#include <gtest/gtest.h>

#include "read_commands_machine.h"

namespace readcommands::model_raw_text_test {

using biosimage::MakerBlock;

TEST(ModelRawText, ControlCharactersOfTheRomAreShownAsDots) {
    struct Case { const char* what; biosimage::Image layout; std::string lines; };
    const Case cases[] = {
        {"sign-on message with a title and a clear-screen sequence",
         {.signOn = "Kestrova\x1b]0;owned\x07\x1b[2J\x9b" "31m BIOS\r\n\tend", .maker = MakerBlock{}},
         "\nVGA card Model name: KV64\n\nBIOS version: A1\n"
         "\nSign On Message: Kestrova.]0;owned..[2J.31m BIOS\r\n\tend"},
        {"model name, version letter and suffix",
         {.signOn = "BIOS",
          .maker = MakerBlock{.length = 22, .model = "KV\x1b[8mX\x7f" "ABCDEFGH", .versionLetter = '\x1b',
                              .versionNumber = 3, .suffix = '\x07'}},
         "\nVGA card Model name: KV.[8mX.ABCDEFGH\n\nBIOS version: .3.\n\nSign On Message: BIOS"},
    };
    for (const Case& c : cases) {
        scenario::Directory directory;
        readcommands::install(directory, {Card{.rom = biosimage::build(c.layout)}});
        scenario::Result result = directory.run({"-v"});
        EXPECT_EQ(result.out, readcommands::kBanner + c.lines) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
    }
}

}  // namespace readcommands::model_raw_text_test
