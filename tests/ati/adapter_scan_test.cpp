// The adapter scan: ATI adapters on buses 0..7 in PCI order, matched to the
// first definition of the kind their ROM straps call for.
#include <gtest/gtest.h>

#include <string>

#include "ati/adapter/adapter_table.h"
#include "hw/pci_bios.h"
#include "tests/support/machine_fixture.h"

namespace {

std::string atiCard(const std::string& at, unsigned device, unsigned romType,
                    const std::string& extra = "") {
    char text[512];
    std::snprintf(text, sizeof text,
                  "[[card]]\nat = \"%s\"\nvendor = 0x1002\ndevice = 0x%04X\n%s"
                  "[card.ati]\nrom_type = %u\nflash = \"none\"\n",
                  at.c_str(), device, extra.c_str(), romType);
    return text;
}

const char* kTwoKinds =
    "asic 5159 FFFF PARCHIP FFFF 0 0\n"
    "asic_sf 5159 FFFF SERCHIP FFFF 0 0\n"
    "asic_sf 5B60 FFF0 RV370 FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n";

class AdapterScan : public MachineTest {};

TEST_F(AdapterScan, NumbersAdaptersInBusOrderAndSkipsUnmatchedDevices) {
    boot(atiCard("02:00.0", 0x5159, 4) +
         atiCard("01:00.0", 0x4242, 4) +  // ATI, but no definition: not counted
         atiCard("01:05.0", 0x5B61, 6, "link = \"pcie\"\n") +
         atiCard("08:00.0", 0x5159, 4));  // beyond bus 7: never found
    loadConfig(kTwoKinds);
    ASSERT_EQ(scanAdapters(), 2);
    EXPECT_EQ(AdapterTable.entries[0].bus, 1);
    EXPECT_EQ(AdapterTable.entries[0].devfn, 0x28);
    EXPECT_EQ(AdapterTable.entries[0].asicIndex, 2);
    EXPECT_EQ(AdapterTable.entries[1].bus, 2);
    EXPECT_EQ(AdapterTable.entries[1].devfn, 0);
    EXPECT_EQ(AdapterTable.entries[1].asicIndex, 0);
}

struct KindCase {
    unsigned romType;
    uint16_t expectedIndex;  // in kTwoKinds
    bool parallel;
};

TEST_F(AdapterScan, SameDeviceTwiceGivesEachRomKindItsOwnDefinition) {
    const KindCase cases[] = {
        {4, 0, true}, {8, 0, true}, {14, 0, true},   // "Parallel"
        {0, 0, true}, {13, 0, true},                 // "No ROM" counts as parallel
        {5, 1, false}, {7, 1, false}, {15, 1, false},
    };
    for (const KindCase& c : cases) {
        boot(atiCard("01:00.0", 0x5159, c.romType));
        loadConfig(kTwoKinds);
        ASSERT_EQ(scanAdapters(), 1) << c.romType;
        EXPECT_EQ(AdapterTable.entries[0].asicIndex, c.expectedIndex) << c.romType;
        EXPECT_EQ(parallelRom, c.parallel) << c.romType;
    }
}

TEST_F(AdapterScan, AdapterWithOnlyTheOtherKindPointsPastTheDefinitions) {
    boot(atiCard("01:00.0", 0x5B60, 4));  // parallel straps, only an asic_sf definition
    loadConfig(kTwoKinds);
    ASSERT_EQ(scanAdapters(), 1);
    EXPECT_EQ(AdapterTable.entries[0].asicIndex, atiConfig.asicCount);
}

TEST_F(AdapterScan, ProbeLeavesMemoryDecodingAsFound) {
    boot(atiCard("01:00.0", 0x5159, 5, "command = 0x0001\n"));
    loadConfig(kTwoKinds);
    EXPECT_EQ(probeRomKind(1, 0), 0);
    EXPECT_EQ(pciReadWord(1, 0, 0x04) & 0x02, 0);
}

TEST_F(AdapterScan, TraceNumbersEverySlotAndShowsTheMatch) {
    boot(atiCard("00:01.0", 0x5159, 4));
    loadConfig(kTwoKinds);
    runOptions.debugTrace = true;
    testing::internal::CaptureStdout();
    scanAdapters();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.substr(0, trace.find("2 bus")),
              "1 bus:0x0 dev:0x0 \n");
    EXPECT_NE(trace.find("2 bus:0x0 dev:0x8 \n"
                         "[Init] bus:0x0 dev:0x8 nasic:3\n"
                         "RomType: Parallel par/ser:1\n"
                         "5159 FFFF 5159 asic\n"
                         "[Parallel] bus:0x0 dev:0x8 asictype:0x0 na:0 nasic:3 match#:0\n"
                         "3 bus:0x0 dev:0x10 \n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("256 bus:0x7 dev:0xF8 \n"
                         "bus:0x0 dev:0x8 asictype:0x0 na:1 nasic:3 match#:0\n"),
              std::string::npos);
}

TEST_F(AdapterScan, ChipIdentityAndActiveDisplay) {
    boot(atiCard("01:00.0", 0x5159, 4, "revision = 0x3A\n"));
    loadConfig(kTwoKinds);
    identifyChip(1, 0);
    EXPECT_EQ(ChipId.deviceId, 0x5159);
    EXPECT_EQ(ChipId.revMajor, 3);
    EXPECT_EQ(ChipId.revMinor, 0xA);
    EXPECT_TRUE(isActiveDisplay(1, 0));
    EXPECT_EQ(inspectedDeviceId, 0x5159);
}

TEST_F(AdapterScan, NotActiveWithoutDecodingOrAsAnotherClass) {
    const char* extras[] = {"command = 0x0002\n", "command = 0x0001\n", "class = 0x038000\n"};
    for (const char* extra : extras) {
        boot(atiCard("01:00.0", 0x5159, 4, extra));
        EXPECT_FALSE(isActiveDisplay(1, 0)) << extra;
    }
}

TEST(SerialRomSize, BySerialRomType) {
    const uint32_t expected[16] = {0, 0, 0, 0, 0, 0x20000, 0x10000, 0x10000,
                                   0, 0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0x20000};
    for (unsigned t = 0; t < 16; ++t) EXPECT_EQ(serialRomSize(t), expected[t]) << t;
}

}  // namespace
