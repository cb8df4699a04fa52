// "-pm -bndn": the card to flash named by its PCI location in BNDN.INI. The
// named card is compared with the file and written, whatever its adapter
// number; the other card is left alone. A missing file or a location with no
// card ends the program at once, without the error line.
#include <gtest/gtest.h>

#include "flash_machine.h"

namespace flashtest::flash_board_file_test {

// Two cards of one model. The boot card (01:00.0) holds a BIOS of another
// family and board variant, so a check made against it instead of the card
// being flashed would refuse the file.
std::vector<Card> twoCards() {
    Card boot = {.rom = biosimage::build({.device = 0x5159, .partNumber = "113-70701-101",
                                          .maker = biosimage::MakerBlock{.variant = 1}})};
    Card second = {.at = "01:01.0",
                   .pci = "command = 0x0006\n",  // not the boot display
                   .rom = biosimage::build({.device = 0x5159, .partNumber = "113-50501-101",
                                            .maker = biosimage::MakerBlock{.variant = 0}}),
                   .image = "card1.rom"};
    return {boot, second};
}

Bytes file() {
    return biosimage::build({.device = 0x5159, .partNumber = "113-50501-102",
                             .maker = biosimage::MakerBlock{.offset = 0x500, .variant = 0}, .fill = 0x5A});
}

struct BoardCase {
    const char* what;
    std::string ini;                  // BNDN.INI; empty: no file
    std::vector<std::string> arguments;
    std::string console;              // after the banner
    int status;
    bool secondWritten;
};

TEST(FlashBoardFile, FlashesTheCardTheFileNames) {
    const std::string written = checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(131072, false);
    const std::string noMatch = "\n\nNo match found. Please check \"BNDN.INI\" file!\n";
    const BoardCase cases[] = {
        {"dn is the device/function byte: 08h is device 1", "[BOARD]\nbn=0x01\ndn=0x08\n",
         {"-pm", "-bndn", "new.rom"},
         "\"BNDN.INI\" File Info: BN[0x01] DN[0x08] \nAdapter# = 1\n\n" + written, 0, true},
        {"the same card by its adapter number", "", {"-pm", "1", "new.rom"}, written, 0, true},
        {"an ignored bus: any bus will do", "BN = ignore\nDN = 0x08\n", {"-pm", "-bndn", "new.rom"},
         "\"BNDN.INI\" File Info: BN[0x00] DN[0x08] \nAdapter# = 1\n\n" + written, 0, true},
        {"no card at the location", "bn=0x02\ndn=0x08\n", {"-pm", "-bndn", "new.rom"},
         "\"BNDN.INI\" File Info: BN[0x02] DN[0x08] \n" + noMatch, 1, false},
        {"a bus without 0x names no bus", "bn=1\ndn=0x08\n", {"-pm", "-bndn", "new.rom"},
         "\"BNDN.INI\" File Info: BN[0x00] DN[0x08] \n" + noMatch, 1, false},
        {"a missing key names nothing", "dn=0x08\n", {"-pm", "-bndn", "new.rom"},
         "\"BNDN.INI\" File Info: BN[0x00] DN[0x08] \n" + noMatch, 1, false},
        {"no BNDN.INI", "", {"-pm", "-bndn", "new.rom"}, "\n\nUnable to open file BNDN.INI!!!\n", 1, false},
    };
    for (const BoardCase& c : cases) {
        scenario::Directory directory;
        std::vector<Card> cards = twoCards();
        install(directory, cards);
        directory.write("new.rom", text(file()));
        if (!c.ini.empty()) directory.write("BNDN.INI", c.ini);
        scenario::Result result = directory.run(c.arguments);
        EXPECT_EQ(result.out, kBanner + c.console) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(cards[0].rom, cards[0].partSize))) << c.what;
        const Bytes& second = c.secondWritten ? file() : cards[1].rom;
        EXPECT_TRUE(sameRom(directory.read("card1.rom"), partContents(second, cards[1].partSize))) << c.what;
    }
}

}  // namespace flashtest::flash_board_file_test
