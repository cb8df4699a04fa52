// The flash command writing a parallel ROM: each programming algorithm and
// board wiring ends with the file's image in the part, the rest of the part
// erased, and the console text of a good flash; a ROM that already holds the
// image is left alone; "r" restarts the machine after either.
#include <gtest/gtest.h>

#include "flash_machine.h"

namespace flashtest::flash_write_test {

// Has no status or log field because the loop expects the same of all rows: status 0, nothing on
// stderr and no error.log.
struct WriteCase {
    const char* what;
    Card card;
    Bytes file;
    std::vector<std::string> arguments;
    std::string console;  // after the banner
};

// Fills in a BIOS built for the card's own device ID, so the device check passes. A ROM the caller
// has set is kept, which the already-programmed test relies on to start with the file's image.
Card withBios(Card card) {
    if (card.rom.empty()) card.rom = cardBios(card.device);
    return card;
}

TEST(FlashWrite, WritesTheImageWithThePartsOwnAlgorithm) {
    const Bytes file = fileBios();
    const Bytes file128 = fileBios(0x5159, "113-50501-102", 0x11000);  // length byte 88h
    // Built for 0x514C to match the R200 card; the default file carries 0x5159 and would fail the
    // device ID check.
    const Bytes fileR200 = fileBios(0x514C);
    // The byte count follows the mode: "-p" and "-pi" rows expect 65,536 and "-pm" rows 131,072,
    // even for the file with the bad checksum. That same file is refused under "-p". In the "-pi"
    // row the inverted ROM message is followed by a normal write, while the other modes stop at
    // it.
    const WriteCase cases[] = {
        {"-p, byte programming after a chip erase", withBios({}), file, {"-p", "new.rom"},
         checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(65536, true)},
        {"-p, the part behind remapped ROM lines", withBios({.wiring = "remapped"}), file, {"-p", "new.rom"},
         checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(65536, true)},
        {"-p, A290011: a fixed wait instead of polling the erase", withBios({.flash = "A290011"}), file,
         {"-p", "new.rom"},
         checkLines() + "Please wait ..........\n" + flashType(0xA137, "A290011") + successLines(65536, true)},
        {"-pm, a page-write part in segments, 128 KB for an image above 64 KB",
         withBios({.flash = "SST29EE010"}), file128, {"-pm", "0", "new.rom"},
         checkLines() + "THIS IS SEGMENT PROGRAM" + flashType(0x07BF, "SST29EE010") + successLines(131072, false)},
        {"-pm, a file with a bad checksum: no checksum checks in this mode", withBios({}),
         biosimage::build({.device = 0x5159, .partNumber = "113-50501-102", .fill = 0x5A,
                           .checksum = biosimage::Checksum::Broken}),
         {"-pm", "0", "new.rom"}, checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(131072, false)},
        {"-pi, R200 with inverted ROM lines: complemented programming",
         withBios({.device = 0x514C, .wiring = "inverted"}), fileR200, {"-pi", "new.rom"},
         checkLines("113-50501-101", 0x514C, 0x514C, "113-50501-102") + "R200 Parallel ROM: TVO/DVO inverted.\n" +
             flashType(0xD5BF, "SST39VF010") + successLines(65536, false)},
    };
    for (const WriteCase& c : cases) {
        scenario::Directory directory;
        install(directory, {c.card});
        directory.write("new.rom", text(c.file));
        scenario::Result result = directory.run(c.arguments);
        EXPECT_EQ(result.out, kBanner + c.console) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        // The expected bytes are the plain file for all wirings, so remapped or inverted lines
        // must not show in what the part finally holds.
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(c.file, c.card.partSize))) << c.what;
        EXPECT_FALSE(directory.exists("error.log")) << c.what;
    }
}

// The file matches the card's device and is a newer revision, so the wiring is the one reason left
// to refuse.
TEST(FlashWrite, InvertedRomIsRefusedOutsideThePiMode) {
    Card card = withBios({.device = 0x514C, .wiring = "inverted"});
    for (const char* command : {"-p", "-pm"}) {
        scenario::Directory directory;
        install(directory, {card});
        directory.write("new.rom", text(fileBios(0x514C)));
        std::vector<std::string> arguments = {"-nw", command, "new.rom"};
        // "-pm" takes the adapter number before the file name; "-p" takes none.
        if (std::string(command) == "-pm") arguments = {"-nw", command, "0", "new.rom"};
        scenario::Result result = directory.run(arguments);
        std::string expected = kBanner + checkLines("113-50501-101", 0x514C, 0x514C, "113-50501-102") +
                               "R200 Parallel ROM: TVO/DVO inverted.\n" +
                               "Use '-pi' option to write inverted BIOS image.\n";
        // A failure in "-pm" ends with this extra line, while "-p" stops after the hint.
        if (std::string(command) == "-pm") expected += kErrorLine;
        EXPECT_EQ(result.out, expected) << command;
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card.rom, card.partSize))) << command;
    }
}

TEST(FlashWrite, SuccessWithRestartTextRestartsTheMachine) {
    scenario::Directory directory;
    Card card = withBios({});
    install(directory, {card});
    Bytes file = fileBios();
    directory.write("new.rom", text(file));
    // Uses a capital "R" where the other tests pass "r", so both spellings have to work.
    scenario::Result result = directory.run({"-p", "new.rom", "R"});
    EXPECT_EQ(result.out, kBanner + checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(65536, true));
    // The restart is visible only through this line the simulator puts on stderr; the console text
    // is that of a write without "r".
    EXPECT_EQ(result.err, "tarnvel-sim: machine restarted\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(file, card.partSize)));
}

// With "-d" the command traces the adapter it chose, the two revisions, the
// chip and the programming status, among the lines of the layers below it.
TEST(FlashWrite, DebugTraceOfTheCommand) {
    scenario::Directory directory;
    install(directory, {withBios({})});
    directory.write("new.rom", text(fileBios()));
    scenario::Result result = directory.run({"-d", "-p", "new.rom"});
    EXPECT_EQ(result.status, 0);
    // Fragments in the order they must appear; other trace lines may come between them. The 10000
    // values are hexadecimal for the 65,536 bytes a "-p" write covers.
    const char* const lines[] = {
        "bn:1 dn:0 idx:0 anum:0 nasic:1\n",
        "Parallel ROM\n",
        "ROM BiosP/N  = 113-50501-101\n0000000010101 10101\n",
        "   File BiosP/N = 113-50501-102\n0000000010102 10102\n",
        "5159, (major: 0, minor: 0), prvid = 00\n",
        "nw:10000 len:10000 size:10000\nFlash type = D5BF, SST39VF010\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = result.out.find(line, at);
        // Has to stop the test here: going on would compute the next start from npos, and the
        // later searches would mean nothing.
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        // Moves past the match, so one stretch of output cannot satisfy two entries.
        at = found + std::string(line).size();
    }
}

TEST(FlashWrite, RomAlreadyProgrammedIsNotWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;
        int status;
    };
    // Status 2 sets "nothing to do" apart from a write (0) and a refusal (1). With "r" the restart
    // turns it into 0.
    const Case cases[] = {
        {"without r", {"-p", "new.rom"}, "", 2},
        {"with r: the machine restarts", {"-p", "new.rom", "r"}, "tarnvel-sim: machine restarted\n", 0},
        {"-pm ends without the error line", {"-pm", "0", "new.rom"}, "", 2},
    };
    Bytes file = fileBios();
    for (const Case& c : cases) {
        scenario::Directory directory;
        // The card holds the file's image and, in -pm, erased flash up to
        // the 128 KB the write would cover.
        Card card = withBios({.rom = file});
        install(directory, {card});
        directory.write("new.rom", text(file));
        scenario::Result result = directory.run(c.arguments);
        // The flash type comes before the message, so the part is identified before its contents
        // are compared. Both revisions are 113-50501-102, which the revision check lets through.
        EXPECT_EQ(result.out, kBanner + checkLines("113-50501-102", 0x5159, 0x5159, "113-50501-102") +
                                  flashType(0xD5BF, "SST39VF010") + "Rom already programmed.\n")
            << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(file, card.partSize))) << c.what;
    }
}

}  // namespace flashtest::flash_write_test
