// NVIDIA flashes that go wrong, or that the procedure's limits refuse: the
// whole console, the status, the beeps and what the ROM holds afterwards.
// After a failure no "Flash Update Successful." may appear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_failure_test {

struct FailureCase {
    const char* name;
    Card card;
    Bytes file;
    std::string eepromLine;
    std::string afterIds;  // everything after the PCI ID check
    int status;
    // What the part holds afterwards: the file's first `written` bytes over
    // the card's old BIOS, or over FFh when the part was erased first; a
    // stuck byte keeps its old value.
    uint32_t written;
    bool erasedFirst;
    std::vector<int> beeps;
};

const std::string kSst29 = "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n";
const std::string kW29 = "EEPROM man.ID,devcode (DA,C1) : WINBOND 5V W29C011A/W29EE011 Flash EEPROM\n";
const std::string kSst39 = "EEPROM man.ID,devcode (BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM\n";
const std::string kPm25 = "EEPROM man.ID,devcode (9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n";
const std::string kBoundary = "ERROR! Call to program a buffer NOT on 128 byte boundary ... Aborting.\n";

// 65000 bytes: not a whole number of 128-byte pages. The image declares
// 126 units (64512 bytes), so a good write compares clean.
Bytes oddLengthFile() {
    biosimage::Image layout{.size = 65000, .lengthByte = 126, .vendor = 0x10DE, .device = kDevice,
                            .partNumber = "", .fill = 0x5A};
    layout.maker = biosimage::MakerBlock{.model = "KV5200", .variant = 3};
    layout.patches.push_back(controlBlock());
    return biosimage::build(layout);
}

// 32 KB that declare 64 KB: the ROM's own length will reach past what is written.
Bytes shortFile() {
    biosimage::Image layout{.size = 32 * KiB, .lengthByte = 128, .vendor = 0x10DE, .device = kDevice,
                            .partNumber = "", .fill = 0x5A};
    layout.maker = biosimage::MakerBlock{.model = "KV5200", .variant = 3};
    layout.patches.push_back(controlBlock());
    return biosimage::build(layout);
}

std::vector<int> chipEraseBeeps(std::vector<int> rest) {
    std::vector<int> beeps = {60, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    beeps.insert(beeps.end(), rest.begin(), rest.end());
    return beeps;
}

std::vector<FailureCase> cases() {
    const Card sst29 = {.eeprom = "SST29EE512", .partSize = 64 * KiB, .rom = cardBios()};
    const Card w29 = {.eeprom = "W29C011A", .rom = cardBios()};
    const Card sst39 = {.eeprom = "SST39SF010", .rom = cardBios()};
    const Card pm25 = {.eeprom = "Pm25LV512", .serial = true, .partSize = 64 * KiB, .rom = cardBios()};
    const Card sst25Stuck = {.eeprom = "SST25VF512", .serial = true, .partSize = 64 * KiB,
                             .fault = "stuck = [0x1234]\n", .rom = cardBios()};
    Card sst39Stuck = sst39, sst29Stuck = sst29, pm25Stuck = pm25;
    sst39Stuck.fault = sst29Stuck.fault = pm25Stuck.fault = "stuck = [0x1234]\n";
    return {
        // A page part without an erase of its own refuses after its 3 s of
        // quiet, having written nothing.
        {"PageBoundary", sst29, oddLengthFile(), kSst29,
         kNoErase + writingLines("new.rom", 0) + kBoundary + kCycleError + kFailed, 1, 0, false, {60, 10, 10}},
        // The page part that needs a chip erase refuses before it: its old
        // BIOS stays.
        {"PageBoundaryBeforeErase", w29, oddLengthFile(), kW29, kBoundary + kFailed, 1, 0, false, {10, 10}},
        // The serial page procedure sends the last, short page with the
        // image's bytes only and counts them: a clean flash.
        {"SerialPageOddLength", pm25, oddLengthFile(), kPm25,
         writingLines("new.rom", 32) +
             successLines("new.rom", partContents({}, oddLengthFile(), 64 * KiB), 64512),
         0, 65000, true, {60, 10}},
        // A byte that never reads back: 1000 checks, then the rest is not
        // written. Dots came before bytes 0, 2048 and 4096.
        {"ByteNeverPrograms", sst39Stuck, fileBios(), kSst39,
         kChipErase + writingLines("new.rom", 3) + "ERROR! Byte programming failed ... Aborting.\n" + kCycleError +
             kFailed,
         1, 0x1234, true, chipEraseBeeps({60, 10, 10})},
        // The page holding the stuck byte is written, but does not compare.
        {"PageNeverPrograms", sst29Stuck, fileBios(), kSst29,
         kNoErase + writingLines("new.rom", 3) + "\nError: Miscompare in 128 byte page-mode programming.\n" +
             "ERROR! 128 byte Sector programming failed ... Aborting.\n" + kCycleError + kFailed,
         1, 0x1280, false, {60, 10, 10}},
        // A serial page that does not verify in three attempts: the rest is
        // still written, but the page is not counted, so the cycle fails
        // before any success line. Page 24h takes attempts 36 to 38.
        {"SerialPageNeverVerifies", pm25Stuck, fileBios(), kPm25,
         writingLines("new.rom", 3) + "Mismatch in byte page-mode programming" + std::string(30, '.') +
             kCycleError + kFailed,
         1, 64 * KiB, true, {60, 10, 10}},
        // Every byte written took, but the new ROM claims 64 KB: its second
        // half is the old BIOS's, and the compare says so.
        {"RomLongerThanTheImage", sst29, shortFile(), kSst29,
         kNoErase + writingLines("new.rom", 16) +
             "\nFlash Update Successful.\nComparing entire ROM.\nROM size = 65536 bytes\n"
             "Error: File size < EEPROM size 65536\nError: Miscompare at offset 32768\n",
         8, 32 * KiB, false, {60, 10, 10}},
        // Auto-increment sends every byte unchecked; the read-back after it
        // finds the one that did not take, before any success line.
        {"AutoIncrementByteNeverPrograms", sst25Stuck, fileBios(),
         "EEPROM man.ID,devcode (BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n",
         writingLines("new.rom", 31) + "\nError: Miscompare in serial programming at offset 4660.\n" + kCycleError +
             kFailed,
         1, 64 * KiB, true, {60, 10, 10}},
    };
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class NvFlashFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NvFlashFailure, ReportsTheFailureAndLeavesTheRomAsItSays) {
    const FailureCase& c = GetParam();
    scenario::Directory directory;
    install(directory, c.card);
    directory.write("new.rom", text(c.file));

    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});

    EXPECT_EQ(r.out, startLines() + openLines("new.rom", c.eepromLine) + kIdsMatch + c.afterIds);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), c.beeps);
    std::string expected = partContents(c.erasedFirst ? Bytes{} : c.card.rom, {}, c.card.partSize);
    for (uint32_t i = 0; i < c.written; ++i) expected[i] = char(c.file[i]);
    if (!c.card.fault.empty()) expected[0x1234] = char(c.card.rom[0x1234]);
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, NvFlashFailure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The PROM pins never switch on: nothing on the card is reached.
TEST(NvFlashFailures, PromPinsThatDoNotSwitchEndWithStatusSix) {
    scenario::Directory directory;
    const Card card = {.eeprom = "SST39SF010", .fault = "pins_stuck = true\n", .rom = cardBios()};
    install(directory, card);
    directory.write("new.rom", text(fileBios()));
    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});
    EXPECT_EQ(r.out, startLines() + kChipLine +
                         "Opened new.rom successfully.\nChecking for supported EEPROM...\n"
                         "Error: Could not enable the PROM pins!\nError: accessing EEPROM\n");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(beepLengths(directory.read("trace.jsonl")), (std::vector<int>{10, 10}));
    EXPECT_TRUE(sameRom(directory.read("card0.rom"), partContents(card.rom, {}, card.partSize)));
}

// A serial part whose erase never ends: every wait gives up after its 1000
// polls and says so, no page verifies, and the run ends as a failure. A
// card without a maker block takes the small image the time-outs need.
TEST(NvFlashFailures, SerialPartThatStaysBusy) {
    scenario::Directory directory;
    const Card card = {.eeprom = "Pm25LV512", .serial = true, .partSize = 64 * KiB,
                       .fault = "erase_hangs = true\n", .rom = bios(-1, 0xA5)};
    install(directory, card);
    const Bytes file = bios(-1, 0x5A, 1024);
    directory.write("new.rom", text(file));
    scenario::Result r = directory.run({"-p", "new.rom"});
    const std::string timeout = "Exceeded maximum wait time to program a single page";
    // Every attempt is a progress step, a dot each 16th; the third attempt
    // of each of the 8 pages lists its differing bytes: all of them.
    std::string writing = timeout;
    for (int page = 0; page < 8; ++page) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if ((page * 3 + attempt) % 16 == 0) writing += ".";
            writing += timeout;
        }
        for (int i = 0; i < 128; ++i)
            if (file[size_t(page * 128 + i)] != 0xFF) writing += "Mismatch in byte page-mode programming";
    }
    EXPECT_EQ(r.out, startLines() + openLines("new.rom", kPm25) + kIdsMatch + "Writing Flash with file new.rom.\n" +
                         kBlank + writing + kCycleError + kFailed);
    EXPECT_EQ(r.status, 1);
}

}  // namespace nvflash::nv_flash_failure_test
