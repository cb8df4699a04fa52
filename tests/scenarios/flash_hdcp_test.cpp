// HDCP chips (5157h, 4C57h) keep the card's own HDCP data in the ROM above
// the 64,512 bytes the flash command writes. The chip erase of byte
// programming wipes the whole part, so the data must come back: after a good
// write, after a failed one, and through remapped ROM lines where a page
// write reaches above the image. When it cannot come back, the flash fails.
#include <gtest/gtest.h>

#include "flash_machine.h"

namespace flashtest::flash_hdcp_test {

constexpr uint32_t kWrite = 0xFC00;  // 64,512

// Card-unique bytes, unlike any image: the HDCP data.
Bytes hdcpData(uint32_t size) {
    Bytes bytes(size);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = uint8_t(x >> 16);
    }
    bytes[0] = 0xAA;  // never a status read of a busy part (DQ7 = 0 there)
    return bytes;
}

// The card's ROM: its BIOS up to 64,512 bytes, then the HDCP data to the end
// of the 128 KB part.
Bytes hdcpCardRom(uint16_t device) {
    Bytes rom = biosimage::build({.size = kWrite, .device = device, .partNumber = "113-50501-101"});
    Bytes data = hdcpData(0x20000 - kWrite);
    rom.insert(rom.end(), data.begin(), data.end());
    return rom;
}

// The first `length` bytes of `front`, then `back` from there on.
Bytes joined(const Bytes& front, const Bytes& back, uint32_t length) {
    Bytes bytes(back);
    for (uint32_t i = 0; i < length && i < front.size(); ++i) bytes[i] = front[i];
    return bytes;
}

struct HdcpCase {
    const char* what;
    Card card;
    Bytes file;
    std::vector<std::string> arguments;
    std::string console;  // after the checks
    int status;
    Bytes romAfter;
};

TEST(FlashHdcp, HdcpDataAboveTheWriteIsKept) {
    const Bytes rom5157 = hdcpCardRom(0x5157);
    const Bytes rom4C57 = hdcpCardRom(0x4C57);
    const Bytes file5157 = fileBios(0x5157, "113-50501-102", kWrite);
    const Bytes file4C57 = fileBios(0x4C57, "113-50501-102", 0x10000);
    const std::string flash = flashType(0xD5BF, "SST39VF010");
    const Bytes erasedAboveStuck = joined(file5157, Bytes(0x20000, 0xFF), 0x1234);
    const HdcpCase cases[] = {
        {"-p, byte programming after a chip erase", {.device = 0x5157, .rom = rom5157}, file5157,
         {"-p", "new.rom"}, flash + successLines(kWrite, true, true), 0, joined(file5157, rom5157, kWrite)},
        {"-pm on a parallel strap: a 64 KB image written as 64,512 bytes", {.device = 0x4C57, .rom = rom4C57},
         file4C57, {"-pm", "0", "new.rom"}, flash + successLines(kWrite, false, true), 0,
         joined(file4C57, rom4C57, kWrite)},
        {"a page-write part through remapped lines: pages reach above the image",
         {.device = 0x5157, .flash = "SST29EE010", .wiring = "remapped", .rom = rom5157}, file5157,
         {"-p", "new.rom"},
         "THIS IS SEGMENT PROGRAM" + flashType(0x07BF, "SST29EE010") +
             "65536 of 64512 bytes written (top 1k HDCP ROM area skipped)\nFlash ROM is locked.\n"
             "Flash ROM checksum OK.\n64512 of 64512 bytes verified.\n",
         0, joined(file5157, rom5157, kWrite)},
        {"a byte that fails: the HDCP data still comes back",
         {.device = 0x5157, .fault = "stuck = [0x1234]\n", .rom = rom5157}, file5157, {"-p", "new.rom"},
         flash + "Write Error 12: 4660 of 64512 bytes written\n", 1, joined(erasedAboveStuck, rom5157, kWrite)},
        {"an erase that never ends: the data cannot come back, and the flash says so",
         {.device = 0x5157, .fault = "erase_hangs = true\n", .rom = rom5157}, file5157, {"-p", "new.rom", "r"},
         flash + "Write Error 11: 0 of 64512 bytes written\nHDCP area restore error: 0 of 66560 bytes verified\n" +
             kBell,
         1, Bytes(0x20000, 0xFF)},
    };
    for (const HdcpCase& c : cases) {
        scenario::Directory directory;
        install(directory, {c.card});
        directory.write("new.rom", text(c.file));
        scenario::Result result = directory.run(c.arguments);
        uint16_t device = c.card.device;
        EXPECT_EQ(result.out, kBanner + checkLines("113-50501-101", device, device, "113-50501-102") + c.console)
            << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), text(c.romAfter))) << c.what;
    }
}

}  // namespace flashtest::flash_hdcp_test
