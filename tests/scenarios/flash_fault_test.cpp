// Programming that goes wrong on the card: each fault of the flash part ends
// in its own failure report and never in a success status; a part that takes
// plain writes is reported unlocked with its ROM put back; a set-up that
// fails makes "-p" try five times before it reports the error.
#include <gtest/gtest.h>

#include "flash_machine.h"

namespace flashtest::flash_fault_test {

struct FaultCase {
    const char* what;
    Card card;
    std::vector<std::string> arguments;
    std::string console;  // after the checks
    Bytes romAfter;       // what the part holds, before the FFh up to its size
};

Bytes prefix(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + long(length)); }

TEST(FlashFault, ProgrammingFailuresAreReportedAsFailures) {
    const Bytes card = cardBios();
    const Bytes file = fileBios();
    const std::string flash = flashType(0xD5BF, "SST39VF010");
    const std::string segmentFlash = "THIS IS SEGMENT PROGRAM" + flashType(0x07BF, "SST29EE010");
    const FaultCase cases[] = {
        {"the erase never ends: 11h, after the erase took the ROM",
         {.fault = "erase_hangs = true\n", .rom = card}, {"-p", "new.rom", "r"},
         flash + "Write Error 11: 0 of 65536 bytes written\n" + kBell, {}},
        {"a byte that does not take its value: 12h and its offset",
         {.fault = "stuck = [0x1234]\n", .rom = card}, {"-p", "new.rom"},
         flash + "Write Error 12: 4660 of 65536 bytes written\n", prefix(file, 0x1234)},
        {"segments never confirmed: the budget of three attempts, 01h",
         {.flash = "SST29EE010", .fault = "ignore_writes = true\n", .rom = card}, {"-p", "new.rom", "r"},
         segmentFlash + "Write Error 01: 0 of 65536 bytes written\n" + kBell, card},
        {"a part that takes plain writes: unlocked, the ROM put back",
         {.fault = "unprotected_writes = true\n", .rom = card}, {"-p", "new.rom", "r"},
         flash + "65536 of 65536 bytes written\nFlash ROM is unlocked.\n" + kBell, file},
    };
    for (const FaultCase& c : cases) {
        scenario::Directory directory;
        install(directory, {c.card});
        directory.write("new.rom", text(file));
        scenario::Result result = directory.run(c.arguments);
        EXPECT_EQ(result.out, kBanner + checkLines() + c.console) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(c.romAfter, c.card.partSize))) << c.what;
        EXPECT_FALSE(directory.exists("error.log")) << c.what;
    }
}

TEST(FlashFault, FailedSetUpIsTriedFiveTimes) {
    // The chip definition's presence test looks for a serial strap that a
    // parallel card never shows: "Flash not detected".
    std::string config = kConfig;
    config.replace(config.find("asic 5159 FFFF KV7000 FFFF 0 0"), 30, "asic 5159 FFFF KV7000 E4 F00000 500000");
    scenario::Directory directory;
    Card card = {.rom = cardBios()};
    install(directory, {card}, config);
    directory.write("new.rom", text(fileBios()));
    scenario::Result result = directory.run({"-p", "new.rom", "-ps"}, "x1");
    std::string attempts;
    for (int i = 0; i < 5; ++i) attempts += "Parallel ROM\nFlash not detected.\n";
    EXPECT_EQ(result.out, kBanner + attempts + kErrorLine + " : press '1' to continue\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(directory.read("errorid.tmp"), "0FL01\n");
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card.rom, card.partSize)));
}

}  // namespace flashtest::flash_fault_test
