// The EEPROM's type must fit the board's serial ROM strap: a serial type on
// a parallel board would get the parallel chip erase and then no write that
// reaches the part, a parallel type on a serial board fails on its first
// byte. Both are refused before anything is erased or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_strap_mismatch_test {

TEST(NvStrapMismatch, TypeThatDoesNotFitTheStrapIsRefusedBeforeTheErase) {
    struct Case {
        const char* what;
        Card card;
        std::string eepromLine, err;
    };
    const Case cases[] = {
        {"a serial type on a parallel board",
         {.eeprom = "SST39SF010", .nv = "id = [0x20, 0x10]\n", .rom = cardBios()},
         "EEPROM man.ID,devcode (20,10) : ST M25P10 Flash EEPROM\n",
         "tarnvel: the EEPROM answered as a serial part, but the board's straps say its ROM is parallel: nothing "
         "written\n"},
        {"a parallel type on a serial board",
         {.eeprom = "M25P10", .serial = true, .nv = "id = [0x20, 0x1C]\n", .rom = cardBios()},
         "EEPROM man.ID,devcode (20,1C) : PMC 3.3V Pm39LV010R EEPROM\n",
         "tarnvel: the EEPROM answered as a parallel part, but the board's straps say its ROM is serial: nothing "
         "written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::Directory directory;
        install(directory, c.card);
        directory.write("new.rom", text(fileBios()));
        scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});
        EXPECT_EQ(r.out, startLines() + openLines("new.rom", c.eepromLine) + kIdsMatch + kFailed);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(c.card.rom, {}, c.card.partSize)));
        const std::string trace = directory.read("trace.jsonl");
        EXPECT_EQ(beepLengths(trace), (std::vector<int>{10, 10}));
        EXPECT_TRUE(traceEvents(trace, "leds").empty());  // the running light never started
    }
}

}  // namespace nvflash::nv_strap_mismatch_test
