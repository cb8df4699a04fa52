// The serial branch given a file that would brick the card: a corrupt image
// is refused as on a parallel card, and an image with content past the part
// is refused rather than cut, both before the part is erased.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_flash_machine.h"

namespace serialflash::serial_flash_bad_input_test {

using machinefile::KiB;
// "-pm" goes through the result reporting ("-nw": without the wait).
const std::string kErrorLine = "\n   ERROR 0FL01";

struct Case {
    const char* what;
    biosimage::Bytes file;
    std::vector<std::string> arguments;
    std::string out;  // after the device lines
    int status;
    bool written;     // the part holds the file afterwards
};

void runCases(const Card& card, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        scenario::Directory directory;
        serialflash::install(directory, {card});
        directory.write("new.rom", serialflash::text(c.file));
        scenario::Result result = directory.run(c.arguments);
        EXPECT_EQ(result.out, serialflash::kBanner + "Serial ROM\n" + serialflash::deviceLines(0x5159, 0x5159) + c.out)
            << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        std::string expected = serialflash::partContents(c.written ? c.file : card.rom, 64 * KiB);
        expected.resize(64 * KiB);
        EXPECT_EQ(serialflash::difference(directory.read("card0.rom"), expected), "") << c.what;
        EXPECT_FALSE(directory.exists("error.log")) << c.what;
    }
}

TEST(SerialFlashBadInput, CorruptImageIsRefusedInTheChecksumMode) {
    const Card card{.romType = 6, .flash = "M25P05", .rom = serialflash::oldBios(0x5159)};
    const biosimage::Bytes broken = biosimage::build({.size = 64 * KiB, .device = 0x5159, .signOn = "New BIOS\r\n", .fill = 0x3C,
                               .checksum = biosimage::Checksum::Broken});
    // Length byte FFh in a 4 KB file: the missing tail counts as FFh bytes.
    biosimage::Bytes truncated = biosimage::build({.size = 4 * KiB, .lengthByte = 0xFF, .device = 0x5159,
                                                   .checksum = biosimage::Checksum::Untouched});
    const std::string verified = "Flash type = ST M25P05\n65536 of 65536 bytes verified.\n";
    runCases(card, {
        {"wrong checksum", broken, {"-p", "new.rom"}, "Rom file data checksum error.\n\n", 1, false},
        {"length byte past a short file", truncated, {"-p", "new.rom"}, "Rom file data checksum error.\n\n", 1, false},
        {"-f lets the file through", broken, {"-f", "-p", "new.rom"}, verified, 0, true},
        {"-pm runs no image check", broken, {"-pm", "0", "new.rom"}, verified, 0, true},
    });
}

TEST(SerialFlashBadInput, ImageWithContentPastThePartIsRefused) {
    const Card card{.romType = 6, .flash = "M25P05", .rom = serialflash::oldBios(0x5159)};
    biosimage::Bytes large = serialflash::bios(0x5159, 128 * KiB);
    biosimage::Bytes padded = serialflash::bios(0x5159, 64 * KiB);
    padded.resize(128 * KiB, 0xFF);
    padded[2] = 0xFF;  // 130,560 bytes declared: FFh past the part
    biosimage::Bytes firstBytePast = padded;  // the part's end is the first byte checked
    firstBytePast[64 * KiB] = 0x00;
    runCases(card, {
        {"content past 64 KB", large, {"-nw", "-pm", "0", "new.rom"}, "File too large.\n" + kErrorLine, 1, false},
        {"content past 64 KB, -f", large, {"-nw", "-f", "-pm", "0", "new.rom"}, "File too large.\n" + kErrorLine, 1,
         false},
        {"content past 64 KB, -p", large, {"-p", "new.rom"}, "File too large.\n", 1, false},
        {"one byte right at 64 KB", firstBytePast, {"-nw", "-pm", "0", "new.rom"}, "File too large.\n" + kErrorLine,
         1, false},
        {"FFh padding past 64 KB", padded, {"-pm", "0", "new.rom"},
         "Flash type = ST M25P05\n65536 of 65536 bytes verified.\n", 0, true},
    });
}

}  // namespace serialflash::serial_flash_bad_input_test
