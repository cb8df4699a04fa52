// What the NVIDIA flash makes of the file it is given: plain images,
// "$KT0" containers and their slot search, the board-variant match and its
// lifting with u, the PCI ID prompt, files longer than the image buffer and
// files of neither kind. All on a page-mode part (no erase, quick).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_file_test {

const std::string kEeprom = "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n";
const std::string kMismatch = "\nThe VGA BIOS file does not match with VGA card!\n";
const std::string kNewest = "\nThe current BIOS version is the newest.\n";

Card pagePart(int cardVariant = 3) {
    return {.eeprom = "SST29EE512", .partSize = 64 * KiB, .rom = cardBios(cardVariant)};
}

std::string goodRun(const std::string& name, const Bytes& written, const std::string& beforeOpen = "") {
    return startLines() + kChipLine + beforeOpen + "Opened " + name +
           " successfully.\nChecking for supported EEPROM...\n" + kEeprom + kIdsMatch + kNoErase +
           writingLines(name, 32) + successLines(name, text(written));
}

constexpr int kEmptySlot = -2;  // a slot offset of 0

struct ContainerCase {
    const char* name;
    std::vector<int> variants;       // of the slots' images, in slot order (-1: no maker block)
    int cardVariant;
    std::vector<std::string> arguments;
    int chosen;                      // the slot written, -1: none
    std::string slotLines;           // printed by the slot search
    std::string refusal;             // after the PCI ID check, when nothing is written
    int status;
};

class NvFlashContainer : public ::testing::TestWithParam<ContainerCase> {};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

// The chosen slot's image is written and compared with what was written:
// a slot followed by further images in the file flashes as cleanly as the
// last one.
TEST_P(NvFlashContainer, WritesTheFirstSlotThatFitsTheCard) {
    const ContainerCase& c = GetParam();
    scenario::Directory directory;
    Card card = pagePart(c.cardVariant);
    install(directory, card);
    std::vector<biosimage::Slot> slots;
    std::vector<Bytes> images;
    for (size_t i = 0; i < c.variants.size(); ++i) {
        if (c.variants[i] == kEmptySlot) {
            images.emplace_back();
            slots.push_back({});
            continue;
        }
        images.push_back(bios(c.variants[i], uint8_t(0x50 + i)));
        slots.push_back({.image = images.back()});
    }
    directory.write("new.rom", text(biosimage::buildContainer(slots)));

    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("new.rom");
    scenario::Result r = directory.run(arguments);

    const std::string rom = directory.read("card0.rom");
    if (c.chosen < 0) {
        EXPECT_EQ(r.out, startLines() + kChipLine + c.slotLines + "Opened new.rom successfully.\n"
                             "Checking for supported EEPROM...\n" + kEeprom + kIdsMatch + c.refusal);
        EXPECT_TRUE(sameRom(rom, text(card.rom)));
    } else {
        EXPECT_EQ(r.out, goodRun("new.rom", images[size_t(c.chosen)], c.slotLines));
        EXPECT_TRUE(sameRom(rom, text(images[size_t(c.chosen)])));
    }
    EXPECT_EQ(r.status, c.status);
}

const ContainerCase kContainerCases[] = {
    {"FirstSlot", {3, 5}, 3, {"-p"}, 0, kNewest, "", 0},
    {"SecondSlot", {5, 3, 7}, 3, {"-p"}, 1, kMismatch + kNewest, "", 0},
    // An empty slot is passed over, not the end of the search.
    {"ImageAfterEmptySlots", {kEmptySlot, 5, kEmptySlot, 3}, 3, {"-p"}, 3, kMismatch + kNewest, "", 0},
    // A card without a maker block takes any image; one without a block
    // of its own is not "the newest".
    {"CardWithoutMakerBlock", {-1, 3}, -1, {"-p"}, 0, "", "", 0},
    // No slot fits: the last one tried is loaded and refused again.
    {"NoSlotFits", {5, 7}, 3, {"-p"}, -1, kMismatch + kMismatch, kMismatch + kFailed, 1},
    {"NoSlotFitsForced", {5, 7}, 3, {"-u"}, 0, kNewest, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Slots, NvFlashContainer, ::testing::ValuesIn(kContainerCases),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) { return std::string(info.param.name); });

// A plain image of another board variant is refused before anything is
// erased, unless u is given.
TEST(NvFlashFile, BoardVariantMismatchIsRefusedUnlessForced) {
    for (const char* option : {"-p", "-u"}) {
        scenario::Directory directory;
        const Card card = pagePart(3);
        install(directory, card);
        const Bytes file = fileBios(4);
        directory.write("new.rom", text(file));
        scenario::Result r = directory.run({"--trace", "trace.jsonl", option, "new.rom"});
        const std::string rom = directory.read("card0.rom");
        if (std::string(option) == "-p") {
            EXPECT_EQ(r.out, startLines() + openLines("new.rom", kEeprom) + kIdsMatch + kMismatch + kFailed);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(sameRom(rom, text(card.rom)));
            EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), (std::vector<int>{10, 10}));
        } else {
            EXPECT_EQ(r.out, goodRun("new.rom", file));
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(sameRom(rom, text(file)));
        }
    }
}

// A file made for another chip asks first; only y or Y goes on.
TEST(NvFlashFile, PciIdMismatchAsksBeforeFlashing) {
    const std::string warning =
        "WARNING: ROMfile PCI Vendor, Device ID (10DEh,0321h), doesn't match\n"
        "            chip PCI Vendor, Device ID (10DEh,0322h)\nContinue anyway? [y|n]\n";
    for (const char* key : {"n", "Y"}) {
        scenario::Directory directory;
        const Card card = pagePart();
        install(directory, card);
        const Bytes file = bios(3, 0x5A, 64 * KiB, 0x0321);
        directory.write("new.rom", text(file));
        scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"}, key);
        const std::string head = startLines() + openLines("new.rom", kEeprom) + warning;
        const std::string rom = directory.read("card0.rom");
        if (std::string(key) == "n") {
            EXPECT_EQ(r.out, head);
            EXPECT_EQ(r.status, 9);
            EXPECT_TRUE(sameRom(rom, text(card.rom)));
            EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), std::vector<int>{});
        } else {
            EXPECT_EQ(r.out, head + kNoErase + writingLines("new.rom", 32) + successLines("new.rom", text(file)));
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(sameRom(rom, text(file)));
        }
    }
}

// The image buffer holds 64 KB. Erased bytes past it flash as before; any
// other byte there would be lost, so nothing is erased or written.
TEST(NvFlashFile, PlainFileLongerThanTheImageBuffer) {
    for (uint8_t tail : {uint8_t(0xFF), uint8_t(0x00)}) {
        scenario::Directory directory;
        const Card card = {.eeprom = "SST39SF010", .rom = cardBios()};
        install(directory, card);
        const Bytes image = fileBios();
        Bytes file = image;
        file.resize(96 * KiB, 0xFF);
        file.back() = tail;
        directory.write("new.rom", text(file));
        scenario::Result r = directory.run({"-p", "new.rom"});
        const std::string rom = directory.read("card0.rom");
        const std::string eeprom = "EEPROM man.ID,devcode (BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM\n";
        if (tail == 0xFF) {
            const std::string expected = partContents({}, image, card.partSize);
            EXPECT_EQ(r.out, startLines() + openLines("new.rom", eeprom) + kIdsMatch + kChipErase +
                                 writingLines("new.rom", 32) + successLines("new.rom", expected));
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(sameRom(rom, expected));
        } else {
            EXPECT_EQ(r.out, startLines() + openLines("new.rom", eeprom) + kIdsMatch +
                                 "ERROR! The file holds data past the 65536 bytes that can be written ... "
                                 "Aborting.\n" + kFailed);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(sameRom(rom, partContents(card.rom, {}, card.partSize)));
        }
    }
}

// Neither 55h AAh nor "$KT0": the process ends at once with status 1; a
// container whose every slot is empty holds no image either.
TEST(NvFlashFile, FileOfNeitherKindEndsTheProgram) {
    const std::string notOurs = "The file is not for Kestrova VGA BIOS !!!\n";
    const std::vector<std::pair<const char*, std::string>> files = {
        {"Text", "not a BIOS image\n"},
        {"Empty", ""},
        {"AaFirst", "\xAA\x55 reversed"},
        {"EmptyContainer", text(biosimage::buildContainer({{}, {}}))},
    };
    for (const auto& [name, bytes] : files) {
        scenario::Directory directory;
        const Card card = pagePart();
        install(directory, card);
        directory.write("new.rom", bytes);
        scenario::Result r = directory.run({"-p", "new.rom"});
        EXPECT_EQ(r.out, startLines() + kChipLine + notOurs) << name;
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), text(card.rom))) << name;
    }
}

TEST(NvFlashFile, MissingFileIsStatusThreeWithoutABeep) {
    scenario::Directory directory;
    install(directory, pagePart());
    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "absent.rom"});
    EXPECT_EQ(r.out, startLines() + kChipLine + "Cannot open file: absent.rom.\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), std::vector<int>{});
}

}  // namespace nvflash::nv_flash_file_test
