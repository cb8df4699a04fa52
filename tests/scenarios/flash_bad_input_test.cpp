// The flash command given what a user's hands may give it: a vevederu.cfg
// page size the ROM window cannot hold, an image larger than the part, part
// numbers with control characters. Each is refused (or shown) before the
// part is erased, and the card keeps its BIOS.
#include <gtest/gtest.h>

#include "flash_machine.h"

namespace flashtest::flash_bad_input_test {

std::string configWithPage(const std::string& pageSize) {
    return "asic 5159 FFFF KV7000 FFFF 0 0\n"
           "wr_en 30 FFFFFFFF 80\n"
           "wr_dis 30 FFFFFF7F 0\n"
           "rom 07BF SST29EE010 20000 " + pageSize + "\n";
}

TEST(FlashBadInput, PageSizeBeyondTheWindowIsRefusedBeforeTheErase) {
    struct Case { const char* pageSize; const char* shown; };
    const Case cases[] = {
        {"131073", "131073"},
        {"1000000", "1000000"},
        {"2147483647", "2147483647"},
        {"-1", "4294967295"},
        // Below the window, but a second segment would end past it.
        {"100000", "100000"},
    };
    const Bytes card = cardBios();
    const Bytes file = fileBios();
    for (const Case& c : cases) {
        scenario::Directory directory;
        install(directory, {{.flash = "SST29EE010", .rom = card}}, configWithPage(c.pageSize));
        directory.write("new.rom", text(file));
        scenario::Result result = directory.run({"-nw", "-p", "new.rom"});
        EXPECT_EQ(result.out, kBanner + checkLines() + "Page size " + c.shown +
                                  " of SST29EE010 in vevederu.cfg does not fit the ROM window.\n")
            << c.pageSize;
        EXPECT_EQ(result.err, "") << c.pageSize;
        EXPECT_EQ(result.status, 1) << c.pageSize;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card, 0x20000))) << c.pageSize;
    }
}

// "-pm" writes up to 128 KB whatever the part's size: content past the end
// of a 64 KB part would be cut, so it is refused before the erase; erased-
// flash padding there is not content, and the write is cut to the part.
TEST(FlashBadInput, ImageLargerThanTheParallelPart) {
    const Bytes card = cardBios();
    const Bytes content = fileBios(0x5159, "113-50501-102", 0x20000);
    Bytes padded = fileBios(0x5159, "113-50501-102", 0x10000);
    padded.resize(0x20000, 0xFF);
    padded[2] = 0xFF;  // 130,560 bytes declared, FFh past the first 64 KB

    scenario::Directory directory;
    install(directory, {{.flash = "SST39VF512", .partSize = 0x10000, .rom = card}});
    directory.write("new.rom", text(content));
    scenario::Result result = directory.run({"-nw", "-pm", "0", "new.rom"});
    EXPECT_EQ(result.out,
              kBanner + checkLines() + flashType(0xD4BF, "SST39VF512") + "File too large.\n" + kErrorLine);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card, 0x10000)));

    directory.write("new.rom", text(padded));
    result = directory.run({"-nw", "-pm", "0", "new.rom"});
    EXPECT_EQ(result.out, kBanner + checkLines() + flashType(0xD4BF, "SST39VF512") + successLines(65536, false));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(padded, 0x10000)));
}

// Part numbers come from the card's ROM and the file: their control
// characters are shown as '.'.
TEST(FlashBadInput, PartNumbersReachTheTerminalPrintable) {
    const Bytes card = cardBios();
    const Bytes file = fileBios(0x5159, "113-\x1b[2J\x07" "01");
    scenario::Directory directory;
    install(directory, {{.rom = card}});
    directory.write("new.rom", text(file));
    scenario::Result result = directory.run({"-nw", "-p", "new.rom"});
    EXPECT_EQ(result.out, kBanner + checkLines("113-50501-101", 0x5159, 0x5159, "113-.[2J.01") +
                              "\nError: BIOS P/N doesn't match.\nUse '-f' to force flashing.\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card, 0x20000)));
}

}  // namespace flashtest::flash_bad_input_test
