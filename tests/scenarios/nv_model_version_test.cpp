// -v: model name and BIOS version from the maker block, then the sign-on
// message and source version of the new layout or the old layout's texts;
// malformed ROMs give the not-found texts and never a read past the ROM.
#include "nv_read_machine.h"

namespace nvread::nv_model_version_test {

using biosimage::Image;
using biosimage::MakerBlock;

std::string modelLines(const std::string& model, const std::string& version) {
    return "\nVGA card Model name: " + model + "\n\nBIOS version: " + version + "\n";
}
const std::string kUnknown = modelLines("UNKNOWN", "UNKNOWN");

std::string newLayoutLines(const std::string& signOn, const std::string& source) {
    return "\nSign On Message: " + signOn + "\n\nNvidia source BIOS version " + source + "\n";
}
std::string oldLayoutLines(const std::string& signOn, const std::string& second) {
    return "\nSign On Message: " + signOn + "\n                 " + second + "\n";
}

// An old-layout BIOS: source version 3, the sign-on message behind the word
// at 90h, a copyright text after the first NUL from 81 bytes on.
constexpr uint16_t kOldSignOn = 0x1C0;
const std::string kOldText =
    "   GeForce2 MX VGA BIOS for the Kestrova KV400 board, 32 MB SDR memory, TV output ready";
Image oldLayout() {
    Image layout = newLayout();
    layout.texts = {{kVersionText, "Version 3.11.01.22.00"}, {kOldSignOn, kOldText},
                    {kOldSignOn + uint32_t(kOldText.size()) + 1, "Copyright (C) 2001 Kestrova"}};
    layout.signOnPointer = kOldSignOn;
    return layout;
}
const std::string kOldSignOnShown = kOldText.substr(3);

struct VersionCase {
    const char* what;
    Image layout;
    std::string out;
};

std::vector<VersionCase> versionCases() {
    std::vector<VersionCase> cases;
    const std::string newTail = newLayoutLines("GeForce FX 5200 VGA BIOS", "4.34.20.21.00");
    cases.push_back({"long form with suffix", newLayout(), modelLines("KV5200FX-128MB", "B3c") + newTail});

    Image layout = newLayout();
    layout.maker->length = 18;
    cases.push_back({"long form", layout, modelLines("KV5200FX-128MB", "B3") + newTail});
    layout.maker->length = 17;
    cases.push_back({"short form: eight characters", layout, modelLines("KV5200FX", "B3") + newTail});
    layout = newLayout();
    layout.maker.reset();
    cases.push_back({"no maker block", layout, kUnknown + newTail});
    layout = newLayout();
    layout.maker->model = "KV\x1b[2J\a";
    layout.texts[0].text = "GeForce\x1b[31m FX\b";
    cases.push_back({"control characters are made harmless", layout,
                     modelLines("KV.[2J.", "B3c") + newLayoutLines("GeForce.[31m FX.", "4.34.20.21.00")});
    layout = newLayout();
    layout.pcirOffset = 0x480;
    layout.texts[0].offset = 0x480 + 24;
    cases.push_back({"no PCIR below 400h: no sign-on text", layout,
                     modelLines("KV5200FX-128MB", "B3c") + newLayoutLines("", "4.34.20.21.00")});

    cases.push_back({"old layout", oldLayout(),
                     modelLines("KV5200FX-128MB", "B3c") +
                         oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    layout = oldLayout();
    layout.texts.erase(layout.texts.begin());
    cases.push_back({"no Version text: the old layout", layout,
                     modelLines("KV5200FX-128MB", "B3c") +
                         oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    layout = oldLayout();
    layout.signOnPointer = 0x1234;  // above 200h: the pointer is at 89h, high byte first
    layout.patches.push_back({0x89, {0x01, 0xC0}});
    cases.push_back({"old layout, pointer at 89h", layout,
                     modelLines("KV5200FX-128MB", "B3c") +
                         oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    return cases;
}

TEST(NvModelVersion, Layouts) {
    for (VersionCase& c : versionCases()) {
        SCOPED_TRACE(c.what);
        scenario::Directory dir;
        install(dir, Card{}, biosimage::build(c.layout));
        scenario::Result r = dir.run({"-v"});
        EXPECT_EQ(r.out, startLines() + c.out);
        EXPECT_EQ(r.status, 0);
    }
}

// Offsets from a malformed ROM that lead to the end of the 64 KB part the
// image lives in: the fields are read on through the ROM window, in which a
// 64 KB part repeats, so they go on with the part's first bytes.
TEST(NvModelVersion, MalformedRoms) {
    std::vector<VersionCase> cases;
    Image layout = oldLayout();
    layout.maker = MakerBlock{.offset = 0xFFF0, .length = 22, .model = "KV5200FX-128MB", .suffix = 'c'};
    // The second half of the name (m+32 = 10010h) and the suffix (m+189 =
    // 100ADh) are the part's bytes 10h and ADh, both NUL.
    cases.push_back({"a long maker block at the end of the part", layout,
                     modelLines("KV5200FX", "A1.") + oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    layout = oldLayout();
    layout.maker->offset = 0xFFF1;  // the last place searched; the short form fits
    layout.maker->length = 10;
    cases.push_back({"a short maker block at the end of the window", layout,
                     modelLines("KV5200FX", "B3") + oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    layout = oldLayout();
    layout.signOnPointer = 0x1234;
    layout.patches.push_back({0x89, {0xFF, 0xF0}});
    layout.patches.push_back({0xFFF0, Bytes(16, 'Z')});
    layout.checksum = biosimage::Checksum::Untouched;
    // Then 55h AAh and the length byte 80h (shown as a dot) of the part's
    // start, up to the NUL at 3.
    cases.push_back({"a sign-on pointer to the last bytes", layout,
                     modelLines("KV5200FX-128MB", "B3c") + oldLayoutLines(std::string(16, 'Z') + "U\xAA.", "")});
    layout = newLayout();
    layout.texts[1].offset = 0x7EFE;  // "Version" starting before 7F00h still counts
    layout.texts[1].text = "Version 4.34";
    cases.push_back({"Version at the end of its search", layout,
                     modelLines("KV5200FX-128MB", "B3c") + newLayoutLines("GeForce FX 5200 VGA BIOS", "4.34")});
    for (VersionCase& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::Directory dir;
        install(dir, Card{}, biosimage::build(c.layout));
        scenario::Result r = dir.run({"-v"});
        EXPECT_EQ(r.out, startLines() + c.out);
        EXPECT_EQ(r.status, 0);
    }
}

// On a 128 KB part the fields a search in the first 64 KB leads to may lie
// past 10000h: they are read there, not cut at 64 KB.
TEST(NvModelVersion, FieldsPastTheFirst64KilobytesOfTheRom) {
    const Card card{.eeprom = "SST39SF010"};
    std::vector<VersionCase> cases;
    Image layout = newLayout(128 * KiB);
    layout.maker->offset = 0xFF80;  // suffix at m+189 = 1003Dh
    cases.push_back({"a long maker block near FF80h", layout,
                     modelLines("KV5200FX-128MB", "B3c") + newLayoutLines("GeForce FX 5200 VGA BIOS", "4.34.20.21.00")});
    layout = oldLayout();
    layout.size = 128 * KiB;
    layout.maker->offset = 0xFFF0;  // the second half of the name at 10010h
    cases.push_back({"a long maker block at FFF0h", layout,
                     modelLines("KV5200FX-128MB", "B3c") + oldLayoutLines(kOldSignOnShown, "Copyright (C) 2001 Kestrova")});
    // The sign-on text runs across 10000h; the copyright text follows the
    // first NUL from b+81 = 10041h on.
    layout = oldLayout();
    layout.size = 128 * KiB;
    layout.signOnPointer = 0x1234;
    layout.patches.push_back({0x89, {0xFF, 0xF0}});
    const std::string across = "Kestrova KV400 VGA BIOS, written across 64 KB";
    layout.texts = {{kVersionText, "Version 3.11.01.22.00"}, {0xFFF0, across}, {0x10042, "Copyright (C) 2001 Kestrova"}};
    cases.push_back({"old-layout texts across 10000h", layout,
                     modelLines("KV5200FX-128MB", "B3c") + oldLayoutLines(across, "Copyright (C) 2001 Kestrova")});
    for (VersionCase& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::Directory dir;
        install(dir, card, biosimage::build(c.layout));
        scenario::Result r = dir.run({"-v"});
        EXPECT_EQ(r.out, startLines() + c.out);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace nvread::nv_model_version_test
