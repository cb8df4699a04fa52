// The read-only commands on cards whose ROM or registers cannot be reached
// as usual: a ROM shown only at the borrowed frame-buffer address, base
// address registers left unassigned, and a second card.
#include <gtest/gtest.h>

#include "read_commands_machine.h"

namespace readcommands::read_commands_access_test {

// The tests vary a card only through `extra`, machine-file lines that each bring their own "\n",
// so one string can hold two settings.
Card cardWith(const std::string& extra) {
    return Card{.extra = extra, .rom = biosimage::build({.device = 0x5046})};
}

// Expected after the banner from -v. No card here sets a name, version or sign-on, so this text
// has to follow the image builder's defaults.
const std::string kModelLines = "VGA card Model name: TK32R\n\nBIOS version: 1.0\n"
                                "\nSign On Message: Kestrova VGA BIOS\r\n";

// Only rom_bar is zero here; bar0 keeps its default, which leaves an address to borrow. With both
// zero, the next test expects the mapping error instead.
TEST(ReadCommandsAccess, RomReachableOnlyThroughTheBorrowedAddress) {
    scenario::Directory directory;
    Card card = cardWith("rom_bar = 0\n");
    readcommands::install(directory, {card});
    EXPECT_EQ(directory.run({"-v"}).out, readcommands::kBanner + kModelLines);

    scenario::Result saved = directory.run({"-s", "out.rom"});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(directory.read("out.rom"), readcommands::text(card.rom));
    EXPECT_EQ(directory.read("card0.rom"), readcommands::text(card.rom)) << "reading wrote the part back";
}

// `message` is all that stdout may hold after the banner, for every command tried.
struct UnmappedCase {
    const char* what;
    std::string extra;
    std::string message;
};

TEST(ReadCommandsAccess, UnassignedBaseAddressRegisters) {
    const UnmappedCase cases[] = {
        {"register aperture", "bar2 = 0\n", "Reg mapping error.\n"},
        {"ROM and frame buffer", "bar0 = 0\nrom_bar = 0\n", "Rom mapping error.\n"},
    };
    for (const UnmappedCase& c : cases) {
        scenario::Directory directory;
        readcommands::install(directory, {cardWith(c.extra)});
        // -v and -c print the mapping error yet still exit with 0.
        for (const char* command : {"-v", "-c"}) {
            scenario::Result result = directory.run({command});
            EXPECT_EQ(result.out, readcommands::kBanner + c.message) << c.what << " " << command;
            EXPECT_EQ(result.status, 0) << c.what << " " << command;
        }
        // -s runs apart from the loop because the same error gives it status 1, and it must leave
        // no output file behind.
        scenario::Result saved = directory.run({"-s", "out.rom"});
        EXPECT_EQ(saved.out, readcommands::kBanner + c.message) << c.what;
        EXPECT_EQ(saved.status, 1) << c.what;
        EXPECT_FALSE(directory.exists("out.rom")) << c.what;
    }
}

TEST(ReadCommandsAccess, ModelAndChecksumUseTheFirstAdapter) {
    scenario::Directory directory;
    Card first{.at = "01:00.0", .rom = biosimage::build({.device = 0x5046})};
    // The first card keeps the default card0.rom, so this one names its own file to keep the two
    // images apart.
    Card second{.at = "02:00.0", .rom = biosimage::build({.device = 0x4E44}), .image = "card1.rom"};
    readcommands::install(directory, {second, first});  // file order is not PCI order
    EXPECT_EQ(directory.run({"-v"}).out, readcommands::kBanner + kModelLines);
}

}  // namespace readcommands::read_commands_access_test
