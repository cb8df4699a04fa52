// "-v": model name and BIOS version from the maker block, or from the model
// table by device ID and build marks; then the sign-on message.
#include <gtest/gtest.h>

#include "read_commands_machine.h"

namespace readcommands::read_commands_model_test {

using biosimage::Image;
using biosimage::MakerBlock;

// Builds ROM images with a chosen maker block, device ID and build marks, runs "-v" on each and
// compares the whole output. Most cases go through expectModel, which puts the banner before the
// case's own lines and this sign-on text after them. The sign-on cases vary that text instead, so
// they run the command themselves with a fixed maker block.
const std::string kSignOn = "\nSign On Message: Kestrova VGA BIOS\r\n";

struct ModelCase {
    const char* what;
    Image layout;
    std::string lines;  // between the banner and the sign-on message
};

// The length picks the form the cases expect: up to 17 the short one, from 18 the long one, from
// 22 the long one with the suffix. The model is 16 characters, so a cut to eight shows as
// "TARNVEL-".
MakerBlock block(uint8_t length, char suffix = 0) {
    return {.length = length, .model = "TARNVEL-KV64DDR2", .versionLetter = 'B', .versionNumber = 12,
            .variant = 1, .suffix = suffix};
}

std::string model(const std::string& name, const std::string& version) {
    return "\nVGA card Model name: " + name + "\n\nBIOS version: " + version + "\n";
}

// Unlike the maker block's lines, these start without a newline, and the exact comparison depends
// on that difference.
std::string tableLines(const std::string& name, const std::string& version) {
    return "VGA card Model name: " + name + "\n\nBIOS version: " + version + "\n";
}

void expectModel(const ModelCase& c) {
    scenario::Directory directory;
    // The card keeps its default device 5159h while the layout's ID varies, so the model has to
    // follow the ID inside the ROM image.
    readcommands::install(directory, {Card{.rom = biosimage::build(c.layout)}});
    scenario::Result result = directory.run({"-v"});
    EXPECT_EQ(result.out, readcommands::kBanner + c.lines + kSignOn) << c.what;
    EXPECT_EQ(result.status, 0) << c.what;
}

// Lengths 17 and 18, then 21 and 22, sit on either side of the two limits. The short form and
// length 21 are given a suffix too, to show that it stays out of the version there.
TEST(ModelCommand, FromTheMakerBlock) {
    const ModelCase cases[] = {
        {"short form", {.maker = MakerBlock{}}, model("KV64", "A1")},
        {"short form shows eight characters", {.maker = block(17, 'x')}, model("TARNVEL-", "B12")},
        {"long form", {.maker = block(18)}, model("TARNVEL-KV64DDR2", "B12")},
        {"long form ignores the suffix", {.maker = block(21, 'x')}, model("TARNVEL-KV64DDR2", "B12")},
        {"long form with suffix", {.maker = block(22, 'b')}, model("TARNVEL-KV64DDR2", "B12b")},
        {"long form with suffix, longer block", {.maker = block(60, 'c')}, model("TARNVEL-KV64DDR2", "B12c")},
        {"block wins over the model table", {.device = 0x5046, .maker = MakerBlock{}}, model("KV64", "A1")},
    };
    for (const ModelCase& c : cases) expectModel(c);
}

// For 5159h the mark found at the lower offset names the model: 8x16 at 150 beats 4x16 at 200,
// though it is listed second. $TM64RX raises the version to 1.1 only beside 8x16 and only inside
// the search window: it counts at 200h (512) but not at 640. Without a size mark no model lines
// are printed at all, while an ID missing from the table prints UNKNOWN.
TEST(ModelCommand, FromTheModelTable) {
    const ModelCase cases[] = {
        {"5046h", {.device = 0x5046}, tableLines("TK32R", "1.0")},
        {"5159h 4x16", {.device = 0x5159, .marks = {{0x110, "4x16"}}}, tableLines("TM32RX", "1.0")},
        {"5159h 8x16", {.device = 0x5159, .marks = {{0x110, "8x16"}}}, tableLines("TM64RX", "1.0")},
        {"5159h 8x16 with $TM64RX",
         {.device = 0x5159, .marks = {{0x110, "8x16"}, {0x200, "$TM64RX"}}}, tableLines("TM64RX", "1.1")},
        {"5159h 8x16 with $TM64RX past the window",
         {.device = 0x5159, .marks = {{0x110, "8x16"}, {640, "$TM64RX"}}}, tableLines("TM64RX", "1.0")},
        {"5159h 4x16 with $TM64RX",
         {.device = 0x5159, .marks = {{0x110, "4x16"}, {0x200, "$TM64RX"}}}, tableLines("TM32RX", "1.0")},
        {"5159h, the lower offset wins",
         {.device = 0x5159, .marks = {{200, "4x16"}, {150, "8x16"}}}, tableLines("TM64RX", "1.0")},
        {"5159h without a mark", {.device = 0x5159}, ""},
        {"unknown device", {.device = 0x4E44}, tableLines("UNKNOWN", "UNKNOWN")},
        {"no PCI data structure", {.device = 0x5046, .pcir = false}, tableLines("UNKNOWN", "UNKNOWN")},
    };
    for (const ModelCase& c : cases) expectModel(c);
}

TEST(ModelCommand, VersionOf514CFromTheBuildName) {
    struct BuildCase {
        const char* name;
        const char* version;
    };
    // The last name shares the common stem but has no version of its own, so the model is still
    // named and only the version is UNKNOWN.
    const BuildCase builds[] = {
        {"lcemu1pn.002", "0.1"}, {"lcemu1pn.qd4", "F1"}, {"lcemu1pn.qd5", "F2"},
        {"lcemu1pn.qd7", "F3"},  {"lcemu1pn.qd8", "F4"}, {"lcemu1pn.f01", "F5"},
        {"lcemu1pn.qd9", "UNKNOWN"},
    };
    for (const BuildCase& b : builds)
        expectModel({b.name, {.device = 0x514C, .marks = {{0x180, b.name}}}, tableLines("TP64QN", b.version)});
    // The first offset holding any of the names decides.
    expectModel({"two names", {.device = 0x514C, .marks = {{0x200, "lcemu1pn.002"}, {0x120, "lcemu1pn.f01"}}},
                 tableLines("TP64QN", "F5")});
}

TEST(ModelCommand, SignOnMessage) {
    struct SignOnCase {
        const char* what;
        std::string signOn;
        std::string shown;
    };
    // A leading space drops three characters whatever they are: " 12345" loses the space, 1 and 2.
    const SignOnCase cases[] = {
        {"three leading spaces dropped", "   Kestrova VGA BIOS\r\n", "Kestrova VGA BIOS\r\n"},
        {"one space skips three characters", " 12345", "345"},
        {"128 characters without NUL", std::string(128, 'K'), std::string(128, 'K')},
        {"empty", "", ""},
    };
    for (const SignOnCase& c : cases) {
        scenario::Directory directory;
        // The default maker block keeps the model lines at KV64 and A1, so only the message
        // differs between cases.
        readcommands::install(directory, {Card{.rom = biosimage::build({.signOn = c.signOn, .maker = MakerBlock{}})}});
        scenario::Result result = directory.run({"-v"});
        EXPECT_EQ(result.out, readcommands::kBanner + model("KV64", "A1") + "\nSign On Message: " + c.shown) << c.what;
    }
}

}  // namespace readcommands::read_commands_model_test
