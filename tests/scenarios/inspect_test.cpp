// tarnvel-sim --inspect FILE: what a BIOS file holds, before any machine is
// read, as the flash checks and -v and -c on a card holding it see it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/bios_image_builder.h"
#include "../support/machine_file.h"
#include "../support/scenario.h"

namespace {

using biosimage::Bytes;

using machinefile::text;

// The standard CRC-32 (IEEE 802.3), bit by bit, of the bytes padded with
// FFh to `size`.
uint32_t crc32Padded(const Bytes& bytes, uint32_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < size; ++i) {
        crc ^= i < bytes.size() ? bytes[i] : 0xFF;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The 16-bit sum "-c" shows: the bytes of the declared length (FFh past the
// file), then FFh up to 64 KB.
uint16_t fillSum(const Bytes& bytes) {
    const uint32_t declared = uint32_t(bytes[2]) * 512;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x10000; ++i) sum = uint16_t(sum + (i < declared && i < bytes.size() ? bytes[i] : 0xFF));
    return sum;
}

std::string hex(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

biosimage::Image atiImage() {
    biosimage::Image layout;
    layout.signOn = "Kestrova KV7000 VGA BIOS v1.02\r\n";
    layout.maker = biosimage::MakerBlock{.model = "KV7000", .versionLetter = 'A', .versionNumber = 2, .variant = 1};
    return layout;
}

// The lines of one ATI image built from atiImage() (or another layout with
// its part number and PCI data structure).
std::string atiLines(const Bytes& image) {
    return "image length: 65536 bytes (length byte 80h)\n"
           "checksum: holds\n"
           "ROM check sum (fill unused with ffh): " + hex("%04X", fillSum(image)) + "\n"
           "PCI data structure: 2A0h\n"
           "PCI vendor ID: 1002h\n"
           "PCI device ID: 5159h\n"
           "part number: 113-50501-102\n"
           "part family: 113-505\n"
           "part revision: 10102\n"
           "model name: KV7000\n"
           "BIOS version: A2\n"
           "sign-on: Kestrova KV7000 VGA BIOS v1.02\n"
           "board variant: 01h\n";
}

// An NVIDIA BIOS of the new layout whose TV data structure starts at the
// end of the declared length and reaches past the end of the file: the ROM
// size runs to its end, and the CRC-32 covers FFh bytes past the file, as
// on an erased part.
constexpr uint32_t kNvFileSize = 0x8080;
biosimage::Image nvImage() {
    biosimage::Image layout{.size = kNvFileSize, .lengthByte = 0x40, .vendor = 0x10DE, .device = 0x0322, .pcirOffset = 0x180,
                            .partNumber = "", .signOn = "", .fill = 0x00};
    layout.maker = biosimage::MakerBlock{.length = 22, .model = "KV5200FX-128MB", .versionLetter = 'B',
                                         .versionNumber = 3, .variant = 1, .suffix = 'c'};
    layout.texts.push_back({0x180 + 24, "GeForce FX 5200 VGA BIOS"});
    layout.texts.push_back({0x300, "Version 4.34.20.21.00"});
    layout.controlBlock = biosimage::ControlBlock{};
    layout.tvData = biosimage::TvData{0x8000, 2};  // ends at 8100h
    return layout;
}

class InspectScenario : public ::testing::Test {
protected:
    // No machine.toml: --inspect must not read one.
    scenario::Result inspect(const std::string& name) { return dir.run({"--inspect", name}); }
    scenario::Directory dir;
};

TEST_F(InspectScenario, AtiImage) {
    const Bytes image = biosimage::build(atiImage());
    dir.write("new.rom", text(image));
    scenario::Result r = inspect("new.rom");
    EXPECT_EQ(r.out, "file: new.rom\nkind: image\n" + atiLines(image));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("new.rom"), text(image));
    // The BIOS file on standard input, as a flash may read it.
    r = dir.run({"--inspect", "/dev/stdin"}, text(image));
    EXPECT_EQ(r.out, "file: /dev/stdin\nkind: image\n" + atiLines(image));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(InspectScenario, NvidiaImage) {
    const Bytes image = biosimage::build(nvImage());
    dir.write("nv.rom", text(image));
    scenario::Result r = inspect("nv.rom");
    EXPECT_EQ(r.out, "file: nv.rom\n"
                     "kind: image\n"
                     "image length: 32768 bytes (length byte 40h)\n"
                     "checksum: holds\n"
                     "ROM check sum (fill unused with ffh): " + hex("%04X", fillSum(image)) + "\n"
                     "PCI data structure: 180h\n"
                     "PCI vendor ID: 10DEh\n"
                     "PCI device ID: 0322h\n"
                     "part number: none\n"
                     "model name: KV5200FX-128MB\n"
                     "BIOS version: B3c\n"
                     "sign-on: GeForce FX 5200 VGA BIOS\n"
                     "NVIDIA source BIOS version: 4.34.20.21.00\n"
                     "board variant: 01h\n"
                     "ROM size: 33024 bytes\n"
                     "Control Block: 600h\n"
                     "Control Block version: 1\n"
                     "Control Block BIOS version: 4.34.20.21\n"
                     "CRC-32 over the ROM size (FFh past the end of the file): " +
                         hex("%08Xh", crc32Padded(image, 0x8100)) + "\n");
    EXPECT_EQ(r.status, 0);
}

// Whatever its checks say, an image is described with status 0; each case
// names the lines that show the fault.
TEST_F(InspectScenario, ImagesThatWouldBeRefused) {
    struct Case {
        const char* what;
        biosimage::Image layout;
        std::vector<std::string> lines;
    };
    biosimage::Image noBlock;  // a 5159h build known by its mark
    noBlock.marks.push_back({0x110, "8x16"});
    biosimage::Image noMark;   // a 5159h build without its marks: -v shows no lines
    biosimage::Image shortFile = atiImage();
    shortFile.size = 0x4000;
    shortFile.lengthByte = 0x80;
    shortFile.checksum = biosimage::Checksum::Untouched;
    biosimage::Image nvNoBlock = nvImage();
    nvNoBlock.maker.reset();
    nvNoBlock.controlBlock->version = 0;
    nvNoBlock.tvData.reset();
    const Case cases[] = {
        {"broken checksum", [] { auto l = atiImage(); l.checksum = biosimage::Checksum::Broken; return l; }(),
         {"checksum: does not hold\n"}},
        {"length byte 0", [] { auto l = atiImage(); l.lengthByte = 0; return l; }(),
         {"image length: 0 bytes (length byte 00h)\n", "checksum: not checked (length byte 0)\n"}},
        {"no PCI data structure", [] { auto l = atiImage(); l.pcir = false; return l; }(),
         {"PCI data structure: none (pointer at 18h is 0)\n"}},
        {"pointer without a structure", [] { auto l = atiImage(); l.pcir = false; l.pcirPointer = 0x2A0; return l; }(),
         {"PCI data structure: 2A0h (no \"PCIR\" signature there)\n", "PCI vendor ID: FFFFh\n"}},
        {"no part number", [] { auto l = atiImage(); l.partNumber = ""; return l; }(), {"part number: none\n"}},
        {"model from the build mark", noBlock,
         {"model name: TM64RX\n", "BIOS version: 1.0\n", "board variant: 00h\n"}},
        {"no block and no mark", noMark,
         {"model name: none\n", "BIOS version: none\n", "board variant: FFh (unknown)\n"}},
        {"file shorter than its length", shortFile,
         {"image length: 65536 bytes (length byte 80h)\n", "file bytes: 16384 (the rest reads as FFh)\n"}},
        {"NVIDIA without maker block, Control Block version 0", nvNoBlock,
         {"model name: UNKNOWN\n", "BIOS version: UNKNOWN\n", "board variant: FFh (unknown)\n",
          "ROM size: 32768 bytes\n", "Control Block version: 0\n", "Control Block BIOS version: unavailable\n"}},
    };
    for (const Case& c : cases) {
        dir.write("case.rom", text(biosimage::build(c.layout)));
        scenario::Result r = inspect("case.rom");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << c.what << ": " << line << r.out;
    }
}

TEST_F(InspectScenario, ContainerShowsEverySlot) {
    const Bytes ati = biosimage::build(atiImage());
    const Bytes nv = biosimage::build(nvImage());
    const Bytes file = biosimage::buildContainer({{ati, 0}, {}, {nv, 0}, {std::nullopt, 0x70000}});
    dir.write("multi.rom", text(file));
    scenario::Result r = inspect("multi.rom");
    auto slotOffset = [&](int slot) {
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k) value = value << 8 | file[4 + 4 * slot + k];
        return value;
    };
    EXPECT_EQ(r.out.substr(0, r.out.find("slot: 2\n")),
              "file: multi.rom\nkind: $KT0 container\n\nslot: 0\noffset: " + hex("%Xh", slotOffset(0)) + "\n" +
                  atiLines(ati) + "\nslot: 1\noffset: 0 (empty)\n\n");
    const uint32_t nvOffset = slotOffset(2);
    EXPECT_NE(r.out.find("\nslot: 2\noffset: " + hex("%Xh", nvOffset) + "\nimage length: 32768 bytes"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("PCI vendor ID: 10DEh\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nslot: 3\noffset: 70000h\nimage: none (past the end of the file)\n"), std::string::npos);
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_NE(r.out.find("\nslot: " + std::to_string(slot) + "\noffset: 0 (empty)\n"), std::string::npos) << slot;
    EXPECT_EQ(r.status, 0);
}

TEST_F(InspectScenario, FilesOfNeitherKindOrUnreadable) {
    dir.write("empty.rom", "");
    dir.write("text.rom", "hello\n");
    dir.write("short.rom", "\x55");
    dir.write("kt.rom", "$KT");
    std::filesystem::create_directory(dir / "folder.rom");
    struct Case {
        const char* name;
        std::string err;
    };
    const Case cases[] = {
        {"empty.rom", "tarnvel-sim: empty.rom: neither a BIOS image (55h AAh) nor a $KT0 container\n"},
        {"text.rom", "tarnvel-sim: text.rom: neither a BIOS image (55h AAh) nor a $KT0 container\n"},
        {"short.rom", "tarnvel-sim: short.rom: neither a BIOS image (55h AAh) nor a $KT0 container\n"},
        {"kt.rom", "tarnvel-sim: kt.rom: neither a BIOS image (55h AAh) nor a $KT0 container\n"},
        {"missing.rom", "tarnvel-sim: missing.rom: cannot read: No such file or directory\n"},
        {"folder.rom", "tarnvel-sim: folder.rom: not a regular file or a pipe\n"},
        {"/dev/zero", "tarnvel-sim: /dev/zero: not a regular file or a pipe\n"},
    };
    for (const Case& c : cases) {
        scenario::Result r = inspect(c.name);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
    }
}

TEST_F(InspectScenario, WrongCommandLines) {
    dir.write("new.rom", text(biosimage::build(atiImage())));
    const std::vector<std::string> lines[] = {
        {"--inspect"},
        {"--inspect", "new.rom", "-v"},
        {"--inspect=new.rom", "--", "x"},
    };
    for (const std::vector<std::string>& line : lines) {
        scenario::Result r = dir.run(line);
        EXPECT_EQ(r.out, "") << line.size();
        EXPECT_NE(r.err.find("Try 'tarnvel-sim --help' for more information.\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2) << r.err;
    }
    scenario::Result r = dir.run({"--inspect=new.rom"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("file: new.rom\nkind: image\n", 0), 0u);
}

// The value of a "name: value" line, or of a console line "prefix value".
std::string after(const std::string& out, const std::string& prefix) {
    size_t at = out.find(prefix);
    if (at == std::string::npos) return "(no " + prefix + ")";
    at += prefix.size();
    return out.substr(at, out.find_first_of("\r\n", at) - at);
}

// The example cards: what --inspect says of the image a card holds is what
// -v and -c show on that card.
TEST_F(InspectScenario, AgreesWithTheCardCommands) {
    for (const char* example : {"agp-parallel", "nv-parallel"}) {
        scenario::Directory copy;
        std::filesystem::copy(std::filesystem::path(TARNVEL_SOURCE_DIR) / "examples" / example, copy.path(),
                              std::filesystem::copy_options::recursive);
        scenario::Result card = copy.run({"-v"}), sum = copy.run({"-c"}), info = copy.run({"--inspect", "card0.rom"});
        ASSERT_EQ(info.status, 0) << example << info.err;
        ASSERT_EQ(card.out.find("VGA card Model name: KV"), card.out.find("VGA card Model name: ")) << card.out;
        EXPECT_EQ(after(info.out, "model name: "), after(card.out, "VGA card Model name: ")) << example;
        EXPECT_EQ(after(info.out, "BIOS version: "), after(card.out, "\nBIOS version: ")) << example;
        EXPECT_EQ(after(info.out, "sign-on: "), after(card.out, "Sign On Message: ")) << example;
        EXPECT_EQ(after(info.out, "ROM check sum (fill unused with ffh): "),
                  after(sum.out, "ROM Check Sum (fill unused with ffh) = ")) << example;
    }
}

}  // namespace
