// "-i": the adapter list a user reads, one row per ATI adapter, and its exit
// status, the number of the boot-up adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_flash_machine.h"

namespace serialflash::list_adapters_test {

const std::string kHeader =
    "adapter bn dn dID       asic       flash  ID    flash type   remap lock romsize"
    "\n======= == == ==== =============== ===== ==== ============== ===== ==== =======\n";
const std::string kFootnote = "\nNote: * - Active/boot-up device.\n";

// Not the boot-up display: a display controller that is not VGA-compatible.
const std::string kNotBoot = "class = 0x038000\n";

Card card(const char* at, uint16_t device, unsigned romType, const char* flash, std::string extra = kNotBoot) {
    static int images = 0;
    return Card{.at = at,
                .device = device,
                .romType = romType,
                .flash = flash,
                .extra = std::move(extra),
                .rom = serialflash::oldBios(device),
                .image = "card" + std::to_string(images++) + ".rom"};
}

struct Listing {
    scenario::Result result;
    std::vector<std::string> romsBefore, romsAfter;
};

Listing list(const std::vector<Card>& cards, const std::vector<std::string>& arguments = {"-i"}) {
    scenario::Directory directory;
    serialflash::install(directory, cards);
    Listing listing;
    for (const Card& c : cards) listing.romsBefore.push_back(directory.exists(c.image) ? directory.read(c.image) : "");
    listing.result = directory.run(arguments);
    for (const Card& c : cards) listing.romsAfter.push_back(directory.read(c.image));
    return listing;
}

// What each part holds after the run: what its image file held, FFh after it.
void expectRomsUnchanged(const Listing& listing) {
    for (size_t i = 0; i < listing.romsAfter.size(); ++i) {
        std::string before = listing.romsBefore[i];
        before.resize(listing.romsAfter[i].size(), '\xFF');
        EXPECT_EQ(serialflash::difference(listing.romsAfter[i], before), "") << "adapter " << i;
    }
}

// The parallel rows: a known part with and without a presence test, a
// presence test that fails, a part the table does not hold, a board with
// remapped ROM lines and a part that takes plain writes.
TEST(ListAdapters, ParallelRows) {
    Card unlocked = card("06:00.0", 0x5159, 4, "SST29EE010");
    unlocked.ati = "protected = false\n";
    Card remapped = card("05:00.0", 0x5159, 4, "SST39VF010");
    remapped.ati = "wiring = \"remapped\"\n";
    Card unknown = card("04:00.0", 0x5159, 4, "AT49F512");
    unknown.rom.clear();  // blank
    Listing listing = list({
        card("01:00.0", 0x5159, 4, "SST39VF010", ""),
        card("02:00.0", 0x4E50, 4, "SST39VF010"),
        card("03:00.0", 0x4E50, 8, "SST39VF010"),
        unknown,
        remapped,
        unlocked,
    });
    EXPECT_EQ(listing.result.out,
              kBanner + kHeader +
                  "   0*   01 00 5159 PARCHIP           -   D5BF SST39VF010       no  yes  0x20000\n"
                  "   1    02 00 4E50 DETCHIP          yes  D5BF SST39VF010       no  yes  0x20000\n"
                  "   2    03 00 4E50 DETCHIP           no    -         -         -     -    -\n"
                  "   3    04 00 5159 PARCHIP           -   FFFF unknown          -     -    -\n"
                  "   4    05 00 5159 PARCHIP           -   D5BF SST39VF010      yes  yes  0x20000\n"
                  "   5    06 00 5159 PARCHIP           -   07BF SST29EE010       no   no  0x20000\n" +
                  kFootnote);
    EXPECT_EQ(listing.result.status, 0);
    // The lock test leaves every ROM as it found it, the one that took its
    // writes included.
    expectRomsUnchanged(listing);
}

// The serial rows: the type the part's answers give, the lock probe, a
// presence test that fails, and a card with no definition for a serial ROM.
TEST(ListAdapters, SerialRows) {
    Card strappedSt = card("02:00.0", 0x5159, 6, "Pm25LV010");
    Card unlisted = card("03:00.0", 0x5159, 10, "Pm25LV512");
    unlisted.ati = "id = [0x9D, 0x7D]\n";
    Card writeEnabled = card("04:00.0", 0x5159, 6, "M25P05");
    writeEnabled.fault = "wel_stuck = true\n";
    Card noSerialDefinition = card("06:00.0", 0x4D50, 6, "M25P05");
    Listing listing = list(
        {
            card("01:00.0", 0x5159, 6, "M25P05", ""),
            strappedSt,
            unlisted,
            writeEnabled,
            card("05:00.0", 0x4E50, 6, "M25P05"),
            noSerialDefinition,
            card("07:00.0", 0x5159, 7, "SST25VF512"),
        },
        {"-i"});
    EXPECT_EQ(listing.result.out,
              kBanner + kHeader +
                  "   0*   01 00 5159 SERCHIP           -    -   ST M25P05        -   yes  0x10000\n"
                  "   1    02 00 5159 SERCHIP           -    -   Pm25LV010        -   yes  0x20000\n"
                  "   2    03 00 5159 SERCHIP           -    -   No ROM           -   yes  0\n"
                  "   3    04 00 5159 SERCHIP           -    -   ST M25P05        -    no  0x10000\n"
                  "Flash not detected.\n"
                  "   4    05 00 4E50 DETCHIP           -    -   ST M25P05        -    no  0x10000\n"
                  "   5    06 00 4D50                   -    -   ST M25P05        -    no  0x10000\n"
                  "   6    07 00 5159 SERCHIP           -    -   SST 25VF512      -   yes  0x10000\n" +
                  kFootnote);
    EXPECT_EQ(listing.result.status, 0);
    expectRomsUnchanged(listing);
}

// A serial part that never comes ready ends the list at its row.
TEST(ListAdapters, SerialPartThatStaysBusy) {
    Card busy = card("02:00.0", 0x5159, 6, "M25P05");
    busy.fault = "busy = true\n";
    Listing listing = list({card("01:00.0", 0x5159, 4, "SST39VF010", ""), busy, card("03:00.0", 0x5159, 6, "M25P05")});
    EXPECT_EQ(listing.result.out,
              kBanner + kHeader + "   0*   01 00 5159 PARCHIP           -   D5BF SST39VF010       no  yes  0x20000\n");
    EXPECT_EQ(listing.result.status, 81);
}

TEST(ListAdapters, ResultIsTheBootUpAdapter) {
    const std::string row0 = "01 00 5159 PARCHIP           -   D5BF SST39VF010       no  yes  0x20000\n";
    const std::string row1 = "02 00 5159 PARCHIP           -   D5BF SST39VF010       no  yes  0x20000\n";
    struct ResultCase {
        const char* what;
        std::string firstExtra, secondExtra;
        std::string rows;
        int status;
    };
    const ResultCase cases[] = {
        {"the second is the boot-up display", kNotBoot, "", "   0    " + row0 + "   1*   " + row1, 1},
        {"neither is", kNotBoot, kNotBoot, "   0    " + row0 + "   1    " + row1, 9},
        {"both look active: the later one counts", "", "", "   0*   " + row0 + "   1*   " + row1, 1},
    };
    for (const ResultCase& c : cases) {
        Listing listing = list({card("01:00.0", 0x5159, 4, "SST39VF010", c.firstExtra),
                                card("02:00.0", 0x5159, 4, "SST39VF010", c.secondExtra)});
        EXPECT_EQ(listing.result.out, kBanner + kHeader + c.rows + kFootnote) << c.what;
        EXPECT_EQ(listing.result.status, c.status) << c.what;
    }
}

TEST(ListAdapters, NoAtiAdapter) {
    // An ATI display card that no definition of vevederu.cfg names.
    Listing listing = list({card("01:00.0", 0x1234, 4, "SST39VF010", "")});
    EXPECT_EQ(listing.result.out, kBanner + "ATI video adapter not found.\n");
    EXPECT_EQ(listing.result.status, 1);
}

}  // namespace serialflash::list_adapters_test
