// "-p" on cards with a serial ROM: the procedure of each part family, the
// part's own answers overriding the straps, and what a user sees when the
// write is refused or fails, with the ROM as the run left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_flash_machine.h"

namespace serialflash::serial_flash_test {

using machinefile::KiB;

// The device ID of the file's PCI data structure.
uint16_t fileDevice(const biosimage::Bytes& file) {
    size_t pcir = file[0x18] | file[0x19] << 8;
    return uint16_t(file[pcir + 6] | file[pcir + 7] << 8);
}

struct FlashCase {
    const char* what;
    Card card;
    biosimage::Bytes file;
    std::string out;  // after the device lines
    int status;
    std::string romAfter;
    std::vector<std::string> switches{};
};

void runCases(const std::vector<FlashCase>& cases) {
    for (const FlashCase& c : cases) {
        scenario::Directory directory;
        serialflash::install(directory, {c.card});
        directory.write("new.rom", serialflash::text(c.file));
        std::vector<std::string> arguments = {"-p", "new.rom"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        scenario::Result result = directory.run(arguments);
        EXPECT_EQ(result.out, kBanner + "Serial ROM\n" + serialflash::deviceLines(fileDevice(c.file), c.card.device) +
                                  c.out)
            << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(serialflash::difference(directory.read(c.card.image), c.romAfter), "") << c.what;
        EXPECT_FALSE(directory.exists("error.log")) << c.what;
    }
}

Card serialCard(unsigned romType, const char* flash, std::string ati = "") {
    return Card{.romType = romType, .flash = flash, .ati = std::move(ati), .rom = serialflash::oldBios(0x5159)};
}

const biosimage::Bytes kNewBios = serialflash::bios(0x5159, 64 * KiB);

TEST(SerialFlash, EachPartFamilyIsProgrammedWithItsProcedure) {
    const std::string written64 = "65536 of 65536 bytes verified.\n";
    Card pciExpress = serialCard(6, "M25P05");
    pciExpress.link = "pcie";
    runCases({
        {"AT25F512, Atmel chip erase 62h", serialCard(9, "AT25F512"), kNewBios,
         "Flash type = AT25F512\n" + written64, 0, serialflash::text(kNewBios)},
        // Every AT25F answers 15h with maker 1Fh and is taken for the 64 KB
        // AT25F512: the erase clears the whole 128 KB part, 64 KB are written.
        {"AT25F1024 strapped ATMEL", serialCard(5, "AT25F1024"), kNewBios, "Flash type = AT25F512\n" + written64, 0,
         serialflash::partContents(kNewBios, 128 * KiB)},
        {"M25P05, bulk erase C7h", serialCard(6, "M25P05"), kNewBios, "Flash type = ST M25P05\n" + written64, 0,
         serialflash::text(kNewBios)},
        {"M25P05 on PCI Express", pciExpress, kNewBios, "Flash type = ST M25P05\n" + written64, 0,
         serialflash::text(kNewBios)},
        {"SST25VF512 as it powers up, block-protected", serialCard(7, "SST25VF512"), kNewBios,
         "Flash type = SST 25VF512\n" + written64, 0, serialflash::text(kNewBios)},
        {"SST25VF512 without block protection", serialCard(7, "SST25VF512", "protected = false\n"), kNewBios,
         "Flash type = SST 25VF512\n" + written64, 0, serialflash::text(kNewBios)},
        {"Pm25LV512", serialCard(10, "Pm25LV512"), kNewBios, "Flash type = Pm25LV512\n" + written64, 0,
         serialflash::text(kNewBios)},
        // A 128 KB part is written whole: the image, then FFh.
        {"Pm25LV010", serialCard(15, "Pm25LV010"), kNewBios, "Flash type = Pm25LV010\n131072 of 131072 bytes verified.\n",
         0, serialflash::partContents(kNewBios, 128 * KiB)},
    });
}

TEST(SerialFlash, ThePartsAnswersOverrideTheStraps) {
    // ABh answered with maker 9Dh and a device no table holds: ROM type 13,
    // the controller's own protocol, which programs without an erase, so the
    // part must be blank; no part size is known, so the file's bytes are
    // written as they are.
    Card unlisted = Card{.romType = 10, .flash = "Pm25LV512", .ati = "id = [0x9D, 0x7D]\n"};
    biosimage::Bytes small = serialflash::bios(0x5159, 32 * KiB);
    runCases({
        {"15h answered with 1Fh, strapped ST", serialCard(6, "AT25F512"), kNewBios,
         "Flash type = AT25F512\n65536 of 65536 bytes verified.\n", 0, serialflash::text(kNewBios)},
        {"ABh answered with 9Dh 7Ch, strapped 64 KB ST", serialCard(6, "Pm25LV010"), kNewBios,
         "Flash type = Pm25LV010\n131072 of 131072 bytes verified.\n", 0,
         serialflash::partContents(kNewBios, 128 * KiB)},
        {"ABh answered with 9Dh and an unlisted device, blank part", unlisted, small,
         "Flash type = No ROM\n32768 of 32768 bytes verified.\n", 0, serialflash::partContents(small, 64 * KiB)},
    });
}

TEST(SerialFlash, RefusalsAndFailures) {
    const std::string oldRom = serialflash::text(serialflash::oldBios(0x5159));

    Card busy = serialCard(6, "M25P05");
    busy.fault = "busy = true\n";

    Card holdsTheImage = serialCard(6, "M25P05");
    holdsTheImage.rom = kNewBios;

    Card stuck = Card{.romType = 6, .flash = "M25P05", .fault = "stuck = [0x1234]\n"};
    // Bursts of 128 bytes: the one holding 1234h is written eleven times,
    // then the write gives up with everything after it still blank.
    std::string stuckRom = serialflash::partContents(biosimage::Bytes(kNewBios.begin(), kNewBios.begin() + 0x1280),
                                                     64 * KiB);
    stuckRom[0x1234] = '\xFF';

    Card welStuck = serialCard(6, "M25P05");
    welStuck.fault = "wel_stuck = true\n";

    Card otherVariant = serialCard(6, "M25P05");
    otherVariant.rom = biosimage::build({.device = 0x5159, .maker = biosimage::MakerBlock{.variant = 1}});

    biosimage::Bytes otherChip = serialflash::bios(0x4C57, 64 * KiB);
    biosimage::Bytes noPciData = biosimage::build({.pcir = false});

    runCases({
        // The part never comes ready: the branch gives up at once, the ROM untouched.
        {"part busy from power-up", busy, kNewBios, "", 81, oldRom},
        {"ROM holds the image already", holdsTheImage, kNewBios,
         "Flash type = ST M25P05\nRom already programmed.\n", 2, serialflash::text(kNewBios)},
        {"a byte that does not take its value", stuck, kNewBios, "Flash type = ST M25P05\nError: write error at 4660\n",
         1, stuckRom},
        // The image is in, but the part cannot be write-disabled again.
        {"write enable latch stuck", welStuck, kNewBios,
         "Flash type = ST M25P05\nError: READ_STATUS 2 not responding\n", 1, serialflash::text(kNewBios)},
        {"file for another chip", serialCard(6, "M25P05"), otherChip,
         "\nASIC DeviceID does not match with BIOS file \"new.rom\" DeviceID!\nUse '-f' to force flashing.\n", 1,
         oldRom},
        {"file for another chip, forced", serialCard(6, "M25P05"), otherChip,
         "Flash type = ST M25P05\n65536 of 65536 bytes verified.\n", 0, serialflash::text(otherChip), {"-f"}},
    });

    // Refused before the device lines.
    struct EarlyCase {
        const char* what;
        Card card;
        std::string file;
        std::string out;
    };
    const EarlyCase early[] = {
        {"board variant differs", otherVariant, serialflash::text(kNewBios),
         "\nThe VGA BIOS file does not match with VGA card!\n"},
        {"container with no image in it", serialCard(6, "M25P05"), serialflash::text(biosimage::buildContainer({})),
         "Zero byte read\n"},
        {"no PCI data structure pointer", serialCard(6, "M25P05"), serialflash::text(noPciData), "File read error.\n"},
        {"no such file", serialCard(6, "M25P05"), "", "\"missing.rom\" File open error.\n"},
    };
    for (const EarlyCase& c : early) {
        scenario::Directory directory;
        serialflash::install(directory, {c.card});
        if (!c.file.empty()) directory.write("new.rom", c.file);
        scenario::Result result = directory.run({"-p", c.file.empty() ? "missing.rom" : "new.rom"});
        EXPECT_EQ(result.out, kBanner + "Serial ROM\n" + c.out) << c.what;
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(serialflash::difference(directory.read("card0.rom"), serialflash::text(c.card.rom)), "") << c.what;
    }
}

// On chips 5157h and 4C57h the top 1 KB of the part holds the card's HDCP
// keys: the BIOS may not reach into it, and flashing must not lose it.
struct HdcpCase {
    const char* what;
    uint16_t device;
    unsigned romType;
    const char* flash;
    uint32_t partSize;
    uint32_t imageSize;
    std::string out;
};

biosimage::Bytes romWithKeys(uint16_t device, uint32_t partSize) {
    biosimage::Bytes rom = serialflash::oldBios(device);
    rom.resize(partSize, 0xFF);
    for (uint32_t i = partSize - KiB; i < partSize; ++i) rom[i] = uint8_t(i * 13 + 7);
    return rom;
}

TEST(SerialFlash, HdcpKeysInTheTopKilobyteAreKept) {
    const HdcpCase cases[] = {
        {"5157h, M25P05", 0x5157, 6, "M25P05", 64 * KiB, 64512,
         "Flash type = ST M25P05\n64512 of 64512 bytes verified (top 1k HDCP ROM area skipped)\n"},
        {"5157h, SST25VF512 (chip erase 60h, byte program)", 0x5157, 7, "SST25VF512", 64 * KiB, 64512,
         "Flash type = SST 25VF512\n64512 of 64512 bytes verified (top 1k HDCP ROM area skipped)\n"},
        {"4C57h, Pm25LV010", 0x4C57, 15, "Pm25LV010", 128 * KiB, 130048,
         "Flash type = Pm25LV010\n130048 of 130048 bytes verified (top 1k HDCP ROM area skipped)\n"},
    };
    for (const HdcpCase& c : cases) {
        scenario::Directory directory;
        Card card{.device = c.device, .romType = c.romType, .flash = c.flash, .rom = romWithKeys(c.device, c.partSize)};
        serialflash::install(directory, {card});
        biosimage::Bytes file = serialflash::bios(c.device, c.imageSize);
        directory.write("new.rom", serialflash::text(file));
        scenario::Result result = directory.run({"-p", "new.rom"});
        EXPECT_EQ(result.out, kBanner + "Serial ROM\n" + serialflash::deviceLines(c.device, c.device) + c.out)
            << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        std::string expected = serialflash::text(file) +
                               serialflash::text(card.rom).substr(c.imageSize, c.partSize - c.imageSize);
        EXPECT_EQ(serialflash::difference(directory.read("card0.rom"), expected), "") << c.what;
    }
}

TEST(SerialFlash, HdcpAreaRefusedEvenWithForce) {
    scenario::Directory directory;
    Card card{.device = 0x5157, .romType = 15, .flash = "Pm25LV010", .rom = romWithKeys(0x5157, 128 * KiB)};
    serialflash::install(directory, {card});
    biosimage::Bytes file = biosimage::build({.size = 130560, .lengthByte = 0xFF, .device = 0x5157});
    directory.write("new.rom", serialflash::text(file));
    scenario::Result result = directory.run({"-p", "new.rom", "-f"});
    EXPECT_EQ(result.out, kBanner + "Serial ROM\n" + serialflash::deviceLines(0x5157, 0x5157) +
                              "File too large, can't write to HDCP area!\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(serialflash::difference(directory.read("card0.rom"), serialflash::text(card.rom)), "");
}

// The board match compares the file with the card being flashed: a
// parallel boot card with another board variant in front of it changes
// nothing.
TEST(SerialFlash, SecondCardBehindAParallelBootCard) {
    scenario::Directory directory;
    Card boot{.romType = 4,
              .flash = "SST39VF010",
              .rom = biosimage::build({.device = 0x5159, .maker = biosimage::MakerBlock{.variant = 1}})};
    Card second{.at = "02:00.0",
                .romType = 6,
                .flash = "M25P05",
                .extra = "class = 0x038000\n",
                .rom = biosimage::build({.device = 0x5159, .signOn = "Old BIOS\r\n",
                                         .maker = biosimage::MakerBlock{.variant = 0}}),
                .image = "card1.rom"};
    serialflash::install(directory, {boot, second});
    biosimage::Bytes file = biosimage::build({.device = 0x5159, .maker = biosimage::MakerBlock{.variant = 0}});
    directory.write("new.rom", serialflash::text(file));
    scenario::Result result = directory.run({"-pm", "1", "new.rom"});
    EXPECT_EQ(result.out, kBanner + "Serial ROM\n" + serialflash::deviceLines(0x5159, 0x5159) +
                              "Flash type = ST M25P05\n65536 of 65536 bytes verified.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(serialflash::difference(directory.read("card1.rom"), serialflash::text(file)), "");
    EXPECT_EQ(serialflash::difference(scenario::asPart(directory.read("card0.rom"), 128 * KiB),
                                      serialflash::partContents(boot.rom, 128 * KiB)), "");
}

TEST(SerialFlash, BootCardOfSeveralIsRefused) {
    scenario::Directory directory;
    Card boot = serialCard(6, "M25P05");
    Card other = serialCard(6, "M25P05");
    other.at = "02:00.0";
    other.extra = "class = 0x038000\n";
    other.image = "card1.rom";
    serialflash::install(directory, {boot, other});
    directory.write("new.rom", serialflash::text(kNewBios));
    scenario::Result result = directory.run({"-pm", "0", "new.rom", "-nw"});
    EXPECT_EQ(result.out, kBanner + "Serial ROM\nBoot card! Cannot be flashed.\nUse '-f' to force flashing.\n" +
                              "\n   ERROR 0FL01");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(serialflash::difference(directory.read("card0.rom"), serialflash::text(boot.rom)), "");
}

// What "-p" wrote is what "-s" reads back a byte at a time.
TEST(SerialFlash, FlashedRomSavesBack) {
    scenario::Directory directory;
    serialflash::install(directory, {serialCard(7, "SST25VF512")});
    directory.write("new.rom", serialflash::text(kNewBios));
    ASSERT_EQ(directory.run({"-p", "new.rom"}).status, 0);
    scenario::Result saved = directory.run({"-s", "saved.rom"});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(serialflash::difference(directory.read("saved.rom"), serialflash::text(kNewBios)), "");
}

}  // namespace serialflash::serial_flash_test
