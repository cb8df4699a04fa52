// Save and flash on one command line: the save runs first and must never
// write to the file that is then flashed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_save_test {

// Each command line runs in a fresh directory, with one image on the card and another in new.rom;
// the console, the exit status and the files left behind are then checked. Refused cases must end
// before the EEPROM is identified, the others must save the card's image and then flash new.rom.
// The console is compared whole, which also fixes the order of the two operations.
const std::string kEeprom = "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n";

struct SaveFlashCase {
    std::vector<std::string> arguments;
    // Spelling does not decide this: new.rom and ./new.rom count as one file.
    bool refused;  // the two names are one file
};

TEST(NvFlashSave, SaveThenFlashKeepTheirOwnFiles) {
    const SaveFlashCase cases[] = {
        {{"-s", "old.rom", "-p", "new.rom"}, false},
        {{"-sold.rom", "-pnew.rom"}, false},
        {{"-p", "new.rom", "-s", "old.rom"}, false},
        {{"-s", "new.rom", "-p", "new.rom"}, true},
        {{"-snew.rom", "-p", "./new.rom"}, true},
    };
    for (const SaveFlashCase& c : cases) {
        std::string what;
        for (const std::string& a : c.arguments) what += a + " ";
        scenario::Directory directory;
        const Card card = {.eeprom = "SST29EE512", .partSize = 64 * KiB, .rom = cardBios()};
        install(directory, card);
        const Bytes file = fileBios();
        directory.write("new.rom", text(file));

        scenario::Result r = directory.run(c.arguments);

        // Holds for both outcomes, so it stands before the branch.
        EXPECT_EQ(directory.read("new.rom"), text(file)) << what;
        if (c.refused) {
            EXPECT_EQ(r.out, "\nKestrova Flash Utility V1.1\n\nThis is NVIDIA VGA card\n"
                             "Cannot save to new.rom: it is the file to flash.\n")
                << what;
            EXPECT_EQ(r.status, 3) << what;
            EXPECT_TRUE(sameRom(directory.read("card0.rom"), text(card.rom))) << what;
            EXPECT_FALSE(directory.exists("old.rom")) << what;
            continue;
        }
        const std::string save = openLines("old.rom", kEeprom) + "ROM size = 65536 bytes\nSuccessfully created old.rom.\n";
        // 32 dots: 512 pages of 128 bytes, one dot every 16th page.
        EXPECT_EQ(r.out, startLines() + save + openLines("new.rom", kEeprom) + kIdsMatch + kNoErase +
                             writingLines("new.rom", 32) + successLines("new.rom", text(file)))
            << what;
        EXPECT_EQ(r.status, 0) << what;
        // The images are filled with A5h and 5Ah, so a save made after the flash would not match.
        EXPECT_EQ(directory.read("old.rom"), text(card.rom)) << what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), text(file))) << what;
    }
}

}  // namespace nvflash::nv_flash_save_test
