// "-c": the ROM's checksum as a 64 KB image whose unused part is FFh.
#include <gtest/gtest.h>

#include <cstdio>

#include "read_commands_machine.h"

namespace readcommands::read_commands_checksum_test {

// Runs "-c" on simulated cards and compares the printed checksum with one worked out here. The
// expected value is the 16-bit byte sum over the length the ROM declares, plus FFh for each byte
// from there up to 64 KB. Parallel and serial cards go through the same steps, and the whole
// output must match.
std::string checksumLine(uint16_t sum) {
    char line[80];
    std::snprintf(line, sizeof line, "\nROM Check Sum (fill unused with ffh) = %04X\n", sum);
    return line;
}

struct ChecksumCase {
    const char* what;
    biosimage::Image layout;
};

TEST(ChecksumCommand, SumsTheDeclaredLengthAndFillsTheRestWithFF) {
    const ChecksumCase cases[] = {
        // Bytes past the declared length hold 00h here: they must count as FFh.
        {"16 KB declared in a 32 KB image", {.size = 0x8000, .lengthByte = 0x20, .fill = 0x00}},
        {"full 64 KB image", {.size = 0x10000, .fill = 0x00}},
        {"longer than 64 KB", {.size = 0x20000, .lengthByte = 0xFF, .fill = 0x00}},
    };
    for (const ChecksumCase& c : cases) {
        scenario::Directory directory;
        Card card{.rom = biosimage::build(c.layout)};
        readcommands::install(directory, {card});
        scenario::Result result = directory.run({"-c"});

        std::string part = readcommands::partContents(card.rom, 0x20000);
        // Byte 2 counts units of 512 bytes: 20h gives 4000h (16 KB), FFh gives 1FE00h.
        size_t declared = size_t(card.rom[2]) * 512;
        uint16_t sum = readcommands::sum16(part.substr(0, declared));
        // Skipped once the ROM declares 64 KB or more, where the unsigned subtraction would wrap.
        // For 4000h declared, C000h * FFh = BF4000h, so 4000h is added.
        if (declared < 0x10000) sum = uint16_t(sum + (0x10000 - declared) * 0xFF);
        EXPECT_EQ(result.out, readcommands::kBanner + checksumLine(sum)) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
    }
}

TEST(ChecksumCommand, ReadsASerialRom) {
    scenario::Directory directory;
    Card card{.romType = 6, .flash = "M25P05", .rom = biosimage::build({.size = 0x4000, .fill = 0x11})};
    readcommands::install(directory, {card});
    scenario::Result result = directory.run({"-c"});
    // The 16 KB image leaves C000h bytes of the 64 KB to count as FFh.
    uint16_t sum = uint16_t(readcommands::sum16(readcommands::text(card.rom)) + 0xC000 * 0xFF);
    EXPECT_EQ(result.out, readcommands::kBanner + checksumLine(sum));
}

}  // namespace readcommands::read_commands_checksum_test
