// The Control Block version and CRC-32 line, and the comparison of the ROM
// with a file, on a card whose ROM the test writes.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "nv/image/rom_image.h"
#include "sim/chips/nv_chip.h"
#include "tests/nv/nv_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The standard CRC-32 of IEEE 802.3, bit by bit.
uint32_t referenceCrc(const Bytes& bytes) {
    // The register starts as all ones and is inverted at the end; crc32() leaves that last
    // inversion to its caller, as CrcOfKnownText shows.
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the polynomial is XORed in just when
        // the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class RomImage : public NvMachineTest {
protected:
    // A 64 KB parallel part holding `rom` (length byte 80h: the whole part).
    void bootRom(Bytes rom) {
        // Padding with FFh lets a test pass a short or even empty vector. The header bytes go in
        // after the resize, when indexes 0 to 2 exist, and replace the caller's; 80h counts
        // 512-byte units, 128 * 512 = 65536.
        rom.resize(64 * 1024, 0xFF);
        rom[0] = 0x55;
        rom[1] = 0xAA;
        rom[2] = 0x80;
        scenario::writeFile("card0.rom", std::string(rom.begin(), rom.end()));
        rom_ = rom;
        boot(nvCard("eeprom = \"SST29EE512\"\nimage = \"card0.rom\"\n"));
        ASSERT_TRUE(findNvAdapter());
    }

    template <typename F>
    std::string printed(F&& f) {
        // Text buffered earlier must go out before the redirection, or it would turn up in the
        // captured string.
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    Bytes rom_;
};

struct BlockCase {
    const char* what;
    // Also the number of zero bytes put before the block; at plus the block's length must not pass
    // 0x10000, or bootRom cuts the end off.
    uint32_t at;
    Bytes block;
    const char* versionLine;  // nullptr: the block is not found
};

const BlockCase kBlockCases[] = {
    {"version 1", 0x600, {0xFF, 0x7F, 0x4E, 0x56, 0, 1, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04},
     "EEPROM BIOS version is :  4.34.20.21\n"},
    {"two-digit first field", 0x600, {0xFF, 0x7F, 0x4E, 0x56, 0, 2, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x5D},
     "EEPROM BIOS version is : 5D.0C.0B.0A\n"},
    {"version 0", 0x600, {0xFF, 0x7F, 0x4E, 0x56, 0, 0, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04},
     "EEPROM BIOS version is unavailable for Control Block version 0\n"},
    {"signature in the last bytes: no room for the block", 0xFFF8, {0xFF, 0x7F, 0x4E, 0x56, 0, 1, 0, 0},
     nullptr},
    {"block ending with the ROM", 0xFFF2, {0xFF, 0x7F, 0x4E, 0x56, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04},
     "EEPROM BIOS version is :  4.03.02.01\n"},
    {"no signature", 0x600, {0xFF, 0x7F, 0x4E, 0x55}, nullptr},
    {"signature in the ROM's last four bytes", 0xFFFC, {0xFF, 0x7F, 0x4E, 0x56}, nullptr},
    {"signature after a false start", 0x5FC,
     {0x4E, 0x56, 0xFF, 0x7F, 0xFF, 0x7F, 0x4E, 0x56, 0, 1, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04},
     "EEPROM BIOS version is :  4.34.20.21\n"},
};

TEST_F(RomImage, ControlBlockVersionAndCrc) {
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.what);
        Bytes rom(c.at, 0x00);
        rom.insert(rom.end(), c.block.begin(), c.block.end());
        bootRom(rom);
        bool ok = false;
        const std::string out = printed([&] { ok = showVersionAndCrc(5); });
        // Without the block the run stops before the CRC line.
        if (c.versionLine == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, "ROM size = 65536 bytes\nError: Did not find EEPROM BIOS Control Block start signature.\n");
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, "ROM size = 65536 bytes\n" + std::string(c.versionLine) + "EEPROM BIOS ~CRC32  is : " +
                           hex8(referenceCrc(rom_)) + "h\n");
        EXPECT_EQ(nvReadRegister(0x1850), 1u) << "the pins are off again";
    }
}

TEST_F(RomImage, CrcOfKnownText) {
    const char* text = "123456789";
    EXPECT_EQ(~crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0xFFFFFFFFu);
    // Lengths around the eight-byte steps, and a ROM's length with one byte
    // more; the values are zlib's.
    const std::pair<uint32_t, uint32_t> known[] = {{1, 0x4C667A2E},  {7, 0xFF206B2E},    {8, 0xF7921D46},
                                                   {9, 0xC04294C0},  {15, 0xA4762116},   {16, 0xEA7E5B68},
                                                   {17, 0x293CDDB3}, {1000, 0x1ED57BB9}, {65537, 0x80503CB9}};
    std::vector<uint8_t> bytes(65537);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + 7);
    for (auto [length, crc] : known) EXPECT_EQ(~crc32(bytes.data(), length), crc) << length;
}

struct CompareCase {
    const char* what;
    long fileLength;       // bytes of the ROM the file holds from imageOffset on
    int changedAt;         // a byte of the file made different, or -1
    const char* message;   // what the comparison prints after the size line
    // -1 for equal contents, otherwise the first differing offset from the image's start; if only
    // the lengths differ, the shorter length.
    int32_t difference;
};

TEST_F(RomImage, CompareWithFile) {
    const CompareCase cases[] = {
        {"equal", 65536, -1, "", -1},
        {"one byte longer", 65537, -1, "Error: File size > EEPROM size 65536\n", 65536},
        {"one byte shorter", 65535, -1, "Error: File size < EEPROM size 65536\n", 65535},
        {"a byte differs", 65536, 0x1234, "Error: EEPROM miscompared with file\n", 0x1234},
    };
    Bytes rom(0x100, 0x11);
    for (int i = 0; i < 0x100; ++i) rom[size_t(i)] = uint8_t(i * 7);
    bootRom(rom);
    constexpr uint32_t kOffset = 0x200;  // where the image starts in the file
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file(kOffset, 0xEE);
        for (long i = 0; i < c.fileLength; ++i) file.push_back(i < 65536 ? rom_[size_t(i)] : 0xFF);
        // 0x1234 lies in the FFh padding, so file byte 0x200 + 0x1234 = 0x1434 becomes FEh, while
        // the expected difference stays 0x1234.
        if (c.changedAt >= 0) file[kOffset + size_t(c.changedAt)] ^= 0x01;
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        // 7 is no case's expected result, so a call that leaves the output unset fails.
        int32_t difference = 7;
        bool ok = false;
        const std::string out = printed([&] { ok = compareRomWithFile(5, f, kOffset, difference); });
        std::fclose(f);
        // A mismatch still returns true; the outcome is told by the message and the difference.
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, "ROM size = 65536 bytes\n" + std::string(c.message));
        EXPECT_EQ(difference, c.difference);
    }
}

// Type 0 makes every whole-ROM read fail without a short copy of the ROM.
TEST_F(RomImage, UnsupportedTypeReadsNothing) {
    bootRom({});
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string out = printed([&] { EXPECT_FALSE(saveRom(0, f)); });
    EXPECT_EQ(out, "ROM size = 65536 bytes\nError: did not copy entire ROM.\n");
    EXPECT_EQ(std::ftell(f), 0L);
    std::fclose(f);
}

}  // namespace
