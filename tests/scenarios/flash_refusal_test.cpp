// The flash command's refusals on a parallel ROM: each one leaves the card
// as it was, prints its message, rings the bell with "r" where it should and
// writes error.log where batch scripts look for the reason. "-f" lifts the
// policy refusals only, and the board variant only yields to "u".
#include <gtest/gtest.h>

#include <optional>

#include "flash_machine.h"

namespace flashtest::flash_refusal_test {

// Each row goes through run(), which plays it in a directory of its own and compares the console,
// the exit status, error.log and the ROM contents. The defaults describe a plain refusal: status
// 1, no log, nothing written, no keys typed. The tables fill the fields by position, so a new
// field belongs at the end, and a row that sets written has to spell out status and log before it.
struct RefusalCase {
    const char* what;
    std::vector<Card> cards;
    Bytes file;
    std::vector<std::string> arguments;
    std::string console;                 // after the banner
    int status = 1;
    // An empty optional asserts that the file is absent. An empty string would be a different
    // claim: a log that exists and holds no text.
    std::optional<std::string> log{};    // error.log afterwards; none: no file
    bool written = false;                // card 0 holds the file afterwards
    std::string keys{};
};

// This part number is one revision below the 113-50501-102 that fileBios() gives by default, so
// the default pair passes the family and revision checks and a row can isolate another reason.
Card card(const std::string& partNumber = "113-50501-101") { return Card{.rom = cardBios(0x5159, partNumber)}; }

// Works on a copy and replaces the image alone, so the device, wiring or flash part chosen by the
// caller stays in force.
Card withRom(Card c, const Bytes& rom) {
    c.rom = rom;
    return c;
}

// Callers pass different fill bytes for card and file (0xFF and 0x5A), so the two images differ
// well beyond variant and part number, and a write that did or did not happen shows in the
// comparison.
Bytes variantRom(uint8_t variant, const std::string& partNumber, uint8_t fill) {
    return biosimage::build({.device = 0x5159, .partNumber = partNumber,
                             .maker = biosimage::MakerBlock{.variant = variant}, .fill = fill});
}

const std::string kFlash = flashType(0xD5BF, "SST39VF010");
// Ends the boot card, part family and revision refusals. The device ID refusal is printed without
// this hint although "-f" lifts it too.
const std::string kUseF = "Use '-f' to force flashing.\n";
const std::string kBoot = "Parallel ROM\nBoot card! Cannot be flashed.\n" + kUseF;
// Names the file, so it matches only while run() stores the image as new.rom. The same text is
// expected on the console and in error.log.
const std::string kDeviceIdError = "Error: ASIC DeviceID does not match with BIOS file \"new.rom\" DeviceID!\n";
const std::string kOlder = "Error: BIOS '113-50501-101' is older than BIOS '113-50501-102'.\n";
const std::string kHdcp = "File too large, can't write to HDCP area!\n";
const std::string kVariant = "\nThe VGA BIOS file does not match with VGA card!\n";

// Plays one row from a fresh directory, so no ROM or error.log of an earlier row can satisfy a
// later one.
void run(const RefusalCase& c) {
    scenario::Directory directory;
    std::vector<Card> cards = c.cards;
    // Cards built by card() share one default image name. Without names of their own, the second
    // adapter would be backed by the first one's file. Card 0 keeps the default, which the check
    // below reads as card0.rom.
    for (size_t i = 1; i < cards.size(); ++i) cards[i].image = "card" + std::to_string(i) + ".rom";
    install(directory, cards);
    // Written for rows that never open it as well; there it is just an empty file. The "file not
    // found" rows therefore ask for a different name, missing.rom.
    directory.write("new.rom", text(c.file));
    scenario::Result result = directory.run(c.arguments, c.keys);
    EXPECT_EQ(result.out, kBanner + c.console) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.log)
        EXPECT_EQ(directory.read("error.log"), *c.log) << c.what;
    else
        EXPECT_FALSE(directory.exists("error.log")) << c.what;
    // A refused row compares card 0 with the ROM it started with, a written row with the new file;
    // both are expanded to the part's size first.
    const Bytes& expected = c.written ? c.file : cards[0].rom;
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(expected, cards[0].partSize))) << c.what;
    // The other adapters must keep their ROMs even when card 0 is written, which shows that the
    // command programmed the adapter it chose.
    for (size_t i = 1; i < cards.size(); ++i)
        EXPECT_TRUE(sameRom(directory.read(cards[i].image), partContents(cards[i].rom, cards[i].partSize))) << c.what;
}

TEST(FlashRefusal, PolicyRefusalsAndWhatLiftsThem) {
    // The second adapter needs a bus address of its own. Its presence is what triggers the boot
    // card refusal: the same card alone gets past that point in the device ID row.
    Card second = card();
    second.at = "02:00.0";
    const Bytes file = fileBios();
    // The refusals are paired with "-f" rows where the write goes through. In checkLines the
    // second argument is the file's device ID and the third the card's: 0x5B60 against 0x5159 is
    // refused before the file's part number is printed, hence the empty last argument. Revision
    // 101 over 102 is refused, 102 over 102 passes. The device ID row passes "r" and still expects
    // no bell.
    const RefusalCase cases[] = {
        {"boot card with a second adapter", {card(), second}, file, {"-p", "new.rom"}, kBoot},
        {"boot card passed with -f", {card(), second}, file, {"-f", "-p", "new.rom"},
         checkLines() + kFlash + successLines(65536, false), 0, {}, true},
        {"device ID", {card()}, fileBios(0x5B60), {"-p", "new.rom", "r"},
         checkLines("113-50501-101", 0x5B60, 0x5159, "") + "\n" + kDeviceIdError,
         1, kDeviceIdError},
        {"device ID passed with -f", {card()}, fileBios(0x5B60), {"-f", "-p", "new.rom"},
         checkLines("113-50501-101", 0x5B60, 0x5159, "113-50501-102") + kFlash + successLines(65536, false), 0, {},
         true},
        {"part family", {card()}, fileBios(0x5159, "113-60601-102"), {"-p", "new.rom"},
         checkLines("113-50501-101", 0x5159, 0x5159, "113-60601-102") + "\nError: BIOS P/N doesn't match.\n" + kUseF,
         1, "Error: BIOS P/N doesn't match.\n"},
        {"a card without a part number and a file with one", {withRom(card(), cardBios(0x5159, ""))}, file,
         {"-p", "new.rom"},
         checkLines("", 0x5159, 0x5159, "113-50501-102") + "\nError: BIOS P/N doesn't match.\n" + kUseF, 1,
         "Error: BIOS P/N doesn't match.\n"},
        {"older revision", {card("113-50501-102")}, fileBios(0x5159, "113-50501-101"), {"-p", "new.rom"},
         checkLines("113-50501-102", 0x5159, 0x5159, "113-50501-101") + "\n" + kOlder + kUseF, 1, kOlder},
        {"older revision written with -f", {card("113-50501-102")}, fileBios(0x5159, "113-50501-101"),
         {"-p", "-f", "new.rom"},
         checkLines("113-50501-102", 0x5159, 0x5159, "113-50501-101") + kFlash + successLines(65536, false), 0, {},
         true},
        {"same revision", {card("113-50501-102")}, file, {"-p", "new.rom"},
         checkLines("113-50501-102", 0x5159, 0x5159, "113-50501-102") + kFlash + successLines(65536, true), 0, {},
         true},
    };
    for (const RefusalCase& c : cases) run(c);
}

TEST(FlashRefusal, ImageAndBoardChecksThatMinusFDoesNotLift) {
    // Device and part number fit the card, so the checksum is the one thing left to refuse.
    const Bytes broken = biosimage::build({.device = 0x5159, .partNumber = "113-50501-102", .fill = 0x5A,
                                           .checksum = biosimage::Checksum::Broken});
    // Card and file differ in variant, 0 against 1, while device, family and revision order are
    // acceptable. That keeps the variant as the sole reason for the refusal.
    const Card variant0 = withRom(card(), variantRom(0, "113-50501-101", 0xFF));
    const Bytes variant1 = variantRom(1, "113-50501-102", 0x5A);
    // The "y" before the line breaks is the answer the row supplies through keys.
    const std::string confirm = "WARNING !!! Are you sure to force flashing?(y/n) y\n\n";
    // The position of each message shows the order of the checks: a zero length byte and a variant
    // mismatch stop after the card's part number, while the checksum and inverted ROM messages
    // follow the full checkLines() text. Of these refusals, the checksum rows alone leave an
    // error.log.
    const RefusalCase cases[] = {
        {"image checksum in -p", {card()}, broken, {"-p", "new.rom", "r"},
         checkLines() + "Rom file data checksum error.\n\n" + kBell, 1, "Rom file data checksum error.\n"},
        {"image checksum in -p with -f", {card()}, broken, {"-f", "-p", "new.rom"},
         checkLines() + "Rom file data checksum error.\n\n", 1, "Rom file data checksum error.\n"},
        {"length byte 0: nothing is read", {card()},
         biosimage::build({.lengthByte = 0, .device = 0x5159}), {"-p", "new.rom", "r"},
         "Parallel ROM\nROM BiosP/N  = 113-50501-101\nFile read error.\n" + kBell},
        {"board variant", {variant0}, variant1, {"-p", "new.rom"},
         "Parallel ROM\nROM BiosP/N  = 113-50501-101\n" + kVariant},
        {"board variant with -f", {variant0}, variant1, {"-f", "-p", "new.rom"},
         "Parallel ROM\nROM BiosP/N  = 113-50501-101\n" + kVariant},
        {"board variant lifted by u", {variant0}, variant1, {"-u", "new.rom"},
         confirm + checkLines() + kFlash + successLines(65536, true), 0, {}, true, "y"},
        {"inverted ROM in -p with -f", {withRom({.device = 0x514C, .wiring = "inverted"}, cardBios(0x514C))},
         fileBios(0x514C), {"-f", "-p", "new.rom"},
         checkLines("113-50501-101", 0x514C, 0x514C, "113-50501-102") + "R200 Parallel ROM: TVO/DVO inverted.\n" +
             "Use '-pi' option to write inverted BIOS image.\n"},
    };
    for (const RefusalCase& c : cases) run(c);
}

TEST(FlashRefusal, SizeAndPartRefusals) {
    const Bytes file = fileBios();
    // 0x11000 is 69,632 bytes, 4,096 more than the 65,536 that "-p" writes, but within the 128 KB
    // of "-pm".
    const Bytes large = fileBios(0x5159, "113-50501-102", 0x11000);
    const Card hdcp = {.device = 0x5157, .rom = cardBios(0x5157)};
    const Card hdcpM = {.device = 0x4C57, .rom = cardBios(0x4C57)};
    const Card unknown = {.flash = "W39L010", .rom = cardBios()};
    // On the HDCP chip "-f" gets past the first message, but the write covers 64,512 bytes, 1,024
    // fewer than the 64 KB image, so the size check still stops it. None of these rows leaves an
    // error.log. The failing "-pm" rows end with kErrorLine; the "-p" rows do not.
    const RefusalCase cases[] = {
        {"HDCP chip, -p, 64 KB image", {hdcp}, fileBios(0x5157), {"-p", "new.rom"},
         checkLines("113-50501-101", 0x5157, 0x5157, "113-50501-102") + kHdcp},
        {"HDCP chip, -p -f: the write stays 64,512 bytes", {hdcp}, fileBios(0x5157), {"-f", "-p", "new.rom"},
         checkLines("113-50501-101", 0x5157, 0x5157, "113-50501-102") + kFlash + "File too large.\n"},
        {"HDCP chip, -pm, image above 64 KB", {hdcpM}, fileBios(0x4C57, "113-50501-102", 0x11000),
         {"-nw", "-pm", "0", "new.rom"},
         checkLines("113-50501-101", 0x4C57, 0x4C57, "113-50501-102") + kHdcp + kErrorLine},
        {"unknown flash part", {unknown}, file, {"-p", "new.rom", "r"},
         checkLines() + "Flash type unknown.1\n" + kBell},
        {"unknown flash part, -pm with a 128 KB write", {unknown}, large, {"-nw", "-pm", "0", "new.rom"},
         checkLines() + "Flash type unknown.1\n" + kErrorLine},
        {"file larger than the write", {card()}, large, {"-p", "new.rom", "r"},
         checkLines() + kFlash + "File too large.\n"},
    };
    for (const RefusalCase& c : cases) run(c);
}

TEST(FlashRefusal, ArgumentsAdapterAndFile) {
    // Adapters count from 0, so with one card installed number 1 is already out of range. The
    // missing file is logged with and without "r"; "r" adds just the bell.
    const RefusalCase cases[] = {
        {"no file name", {card()}, {}, {"-p"}, "Format : tarnvel -p <filename> [r]\n"},
        {"-pi without a file name", {card()}, {}, {"-nw", "-pi"}, "Format : tarnvel -pi <filename> [r]\n" + kErrorLine},
        {"adapter text not a number", {card()}, {}, {"-nw", "-pm", "x", "new.rom"},
         "Format : tarnvel -pm <filename> [r]\n" + kErrorLine},
        {"adapter out of range, r", {card()}, {}, {"-nw", "-pm", "1", "new.rom", "r"},
         "Adapter 1 not found.\n" + kBell + kErrorLine},
        {"a parallel ROM on a chip defined for serial ROMs only",
         {{.device = 0x5B60, .rom = cardBios(0x5B60)}}, fileBios(0x5B60), {"-p", "new.rom", "r"},
         "Parallel ROM\nNo ASIC is defined in vevederu.cfg for adapter 0.\n" + kBell},
        {"file not found, r", {card()}, {}, {"-p", "missing.rom", "r"},
         "Parallel ROM\nROM BiosP/N  = 113-50501-101\n\"missing.rom\" File open error.\n\n" + kBell, 1,
         "\"missing.rom\" File open error.\n"},
        {"file not found, no r: no bell", {card()}, {}, {"-p", "missing.rom"},
         "Parallel ROM\nROM BiosP/N  = 113-50501-101\n\"missing.rom\" File open error.\n\n", 1,
         "\"missing.rom\" File open error.\n"},
    };
    for (const RefusalCase& c : cases) run(c);
}

// error.log holds the last logged refusal; a refusal that logs nothing leaves
// it as it was.
TEST(FlashRefusal, ErrorLogKeepsTheLastLoggedRefusal) {
    scenario::Directory directory;
    install(directory, {card()});
    // Seeded so that a run that logs nothing can be told from one that clears or rewrites the log.
    directory.write("error.log", "older\n");
    directory.write("new.rom", text(fileBios(0x5159, "113-50501-102", 0x11000)));
    scenario::Result tooLarge = directory.run({"-p", "new.rom"});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(directory.read("error.log"), "older\n");
    // Runs in the same directory: the size refusal left the card unwritten, so the family check
    // still meets 113-50501-101.
    directory.write("new.rom", text(fileBios(0x5159, "113-60601-102")));
    scenario::Result family = directory.run({"-p", "new.rom"});
    EXPECT_EQ(family.status, 1);
    // The comparison covers the whole file, so the new reason has to replace the seeded text, not
    // follow it.
    EXPECT_EQ(directory.read("error.log"), "Error: BIOS P/N doesn't match.\n");
}

}  // namespace flashtest::flash_refusal_test
