// -s and -c on parallel and serial boards: the ROM size from the header and
// the TV data structure, the bytes saved, the checksum shown.
#include "nv_read_machine.h"

namespace nvread::nv_save_checksum_test {

// partSize is not handed to the card. It has to equal the capacity of the part named in eeprom,
// because card0.rom is compared at that length after the run.
struct Board {
    const char* eeprom;
    bool serial;
    uint32_t partSize;
    const char* line;
};
const Board kBoards[] = {
    {"SST29EE010", false, 128 * KiB, "(BF,07) : SST 5.0V-only 29EE010 Page Mode EEPROM\n"},
    {"M25P10", true, 128 * KiB, "(20,10) : ST M25P10 Flash EEPROM\n"},
    {"SST25VF512", true, 64 * KiB, "(BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n"},
};

struct SizeCase {
    const char* what;
    uint32_t imageSize;
    uint8_t lengthByte;
    std::optional<biosimage::TvData> tv;
    // The larger of lengthByte * 512 and the end of the TV data, its first value plus 128 times
    // its second. With length byte 70h the image ends at 57344: TV data at F000h ends at 61440 +
    // 2048 = 63488 and extends the save, while at D000h it ends at 55296 and changes nothing.
    uint32_t saved;
    // Set where the save is longer than 64 KB (73712 and 130560 bytes here), which a 64 KB part
    // cannot hold; the test skips these cases on such a board.
    bool bigPartOnly;
};

const SizeCase kSizeCases[] = {
    {"length byte", 64 * KiB, 0x70, std::nullopt, 57344, false},
    {"TV data past the image", 64 * KiB, 0x70, biosimage::TvData{0xF000, 0x10}, 0xF000 + 0x10 * 128, false},
    {"TV data inside the image", 64 * KiB, 0x70, biosimage::TvData{0xD000, 0x10}, 57344, false},
    // The header's length ends at E000h: a structure starting there is past
    // the image and belongs to the ROM; one a byte earlier is inside it.
    {"TV data right at the image's end", 64 * KiB, 0x70, biosimage::TvData{0xE000, 0x10}, 0xE000 + 0x10 * 128, false},
    {"TV data one byte before the image's end", 64 * KiB, 0x70, biosimage::TvData{0xDFFF, 0x10}, 57344, false},
    {"TV data reaching past 64 KB", 64 * KiB, 0x70, biosimage::TvData{0xFFF0, 0x40}, 0xFFF0 + 0x40 * 128, true},
    {"the largest length byte", 128 * KiB, 0xFF, std::nullopt, 0xFF * 512, true},
};

// The image as the part holds it: everything past its end reads as erased FFh. A partSize below
// the image size would cut the image instead.
Bytes partContents(const Bytes& image, uint32_t partSize) {
    Bytes contents = image;
    contents.resize(partSize, 0xFF);
    return contents;
}

TEST(NvSaveChecksum, SizeRuleOnEveryBoard) {
    for (const Board& board : kBoards) {
        for (const SizeCase& c : kSizeCases) {
            if (c.bigPartOnly && board.partSize < 128 * KiB) continue;
            SCOPED_TRACE(std::string(board.eeprom) + ": " + c.what);
            biosimage::Image layout = newLayout(c.imageSize);
            layout.lengthByte = c.lengthByte;
            layout.tvData = c.tv;
            layout.fill = 0x3C;
            const Bytes image = biosimage::build(layout);
            scenario::Directory dir;
            install(dir, Card{.eeprom = board.eeprom, .serial = board.serial}, image);
            scenario::Result r = dir.run({"-c", "-sA.ROM"});
            const Bytes rom = partContents(image, board.partSize);
            EXPECT_EQ(r.out, startLines() +
                                 saveLines("A.ROM", std::string("EEPROM man.ID,devcode ") + board.line, c.saved) +
                                 checksumLine(fillSum(rom)));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(dir.read("A.ROM"), text(rom).substr(0, c.saved));
            EXPECT_EQ(dir.read("card0.rom"), text(image)) << "reading wrote the part back";
        }
    }
}

// A zero length byte: no size, no save, and the old file stays.
TEST(NvSaveChecksum, ZeroLengthByte) {
    for (const Board& board : kBoards) {
        SCOPED_TRACE(board.eeprom);
        biosimage::Image layout = newLayout();
        layout.lengthByte = 0;
        scenario::Directory dir;
        install(dir, Card{.eeprom = board.eeprom, .serial = board.serial}, biosimage::build(layout));
        dir.write("A.ROM", "the old save");
        std::string trace;
        scenario::Result r = runTraced(dir, {"-s", "A.ROM"}, trace);
        EXPECT_EQ(r.out, startLines() + kChipLine +
                             "Opened A.ROM successfully.\nChecking for supported EEPROM...\nEEPROM man.ID,devcode " +
                             board.line +
                             "Error: found zero ROM size.\nError: Getting ROM size.\nERROR: Reading EEPROM to file.\n");
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(beeps(trace), kTwoBeeps);
        EXPECT_EQ(dir.read("A.ROM"), "the old save");
        // The checksum needs no size: it sums the declared nothing and the fill.
        r = dir.run({"-c"});
        // 65536 * FFh is FF0000h, whose low 16 bits are zero, so the line shows 0000.
        EXPECT_EQ(r.out, startLines() + checksumLine(uint16_t(65536 * 0xFF)));
        EXPECT_EQ(r.status, 0);
    }
}

// A save onto a device that takes no data: the failed write is reported and
// is no success.
TEST(NvSaveChecksum, WriteFailure) {
    scenario::Directory dir;
    install(dir, Card{}, biosimage::build(newLayout()));
    std::string trace;
    // The failed save also ends the run: -c is given, yet no checksum line is expected. The write
    // error has no newline of its own, so the next message continues on its line.
    scenario::Result r = runTraced(dir, {"-s/dev/full", "-c"}, trace);
    EXPECT_EQ(r.out, startLines() + kChipLine +
                         "Opened /dev/full successfully.\nChecking for supported EEPROM...\n"
                         "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n"
                         "ROM size = 65536 bytes\nError: file write error.ERROR: Reading EEPROM to file.\n");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(beeps(trace), kTwoBeeps);
}

}  // namespace nvread::nv_save_checksum_test
