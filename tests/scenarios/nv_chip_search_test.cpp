// Finding the NVIDIA chip: the table decides which chips are served and in
// which order, and names the chip on the save's chip line.
#include "nv_read_machine.h"

namespace nvread::nv_chip_search_test {

const std::string kWarning = "The attached monitor may flicker\nas the PROM pins are enabled and disabled!\n\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(NvChipSearch, UnsupportedChipListsTheTable) {
    scenario::Directory dir;
    install(dir, Card{.device = 0x0102}, biosimage::build(newLayout()));  // "NV10(ID2)", not searched
    std::string trace;
    scenario::Result r = runTraced(dir, {"-v"}, trace);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(beeps(trace), kThreeBeeps);
    const std::string head = consolelines::kNvBanner + kWarning + "\nSupported device not found. Supported devices are:\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    const std::vector<std::string> list = linesOf(r.out.substr(head.size()));
    // 199 rows less the four placeholders and the five unknown variants.
    ASSERT_EQ(list.size(), 190u);
    EXPECT_EQ(list.front(), "            TNT (PCI ID=0x20)");
    EXPECT_EQ(list[4], "       TNT2 M64 (PCI ID=0x2d)");
    EXPECT_EQ(list.back(), "    BR02 (0FFh) (PCI ID=0xff)");
    bool longName = false;
    for (const std::string& line : list) {
        EXPECT_EQ(line.find("NV10(ID2)"), std::string::npos);
        EXPECT_EQ(line.find("(unk)"), std::string::npos);
        EXPECT_EQ(line.find("(Unk)"), std::string::npos);
        longName = longName || line == "NV34 (GeForce FX Go5200 32M/64M) (PCI ID=0x328)";
    }
    EXPECT_TRUE(longName) << "the 32-character name prints whole with nothing after it";
}

struct ChipCase {
    uint16_t device;
    const char* chipLine;
};

// Rows from the start, the middle and the end of the table; the one name
// that fills its field.
TEST(NvChipSearch, ChipLineNamesTheRow) {
    const ChipCase cases[] = {
        {0x0020, "Chip name=TNT, VendorID=0x10DE, DeviceID=0x20\n"},
        {0x0153, "Chip name=NV15(ID3), VendorID=0x10DE, DeviceID=0x153\n"},
        {0x0311, "Chip name=NV31 (GeForce FX 5600 Ultra, VendorID=0x10DE, DeviceID=0x311\n"},
        {0x0328, "Chip name=NV34 (GeForce FX Go5200 32M/64M), VendorID=0x10DE, DeviceID=0x328\n"},
        {0x00FF, "Chip name=BR02 (0FFh), VendorID=0x10DE, DeviceID=0xFF\n"},
    };
    for (const ChipCase& c : cases) {
        scenario::Directory dir;
        install(dir, Card{.eeprom = "SST39SF010", .device = c.device}, biosimage::build(newLayout()));
        scenario::Result r = dir.run({"-s", "A.ROM"});
        EXPECT_EQ(r.out.substr(0, startLines().size() + std::string(c.chipLine).size()), startLines() + c.chipLine);
        EXPECT_EQ(r.status, 0) << c.device;
    }
}

// Two supported chips: the one whose row comes first is taken, whatever
// the bus order; a memory interface found off is switched on.
TEST(NvChipSearch, TableOrderAndMemoryInterface) {
    scenario::Directory dir;
    const Card first{.eeprom = "SST39SF010", .pfb = false, .device = 0x0322, .at = "01:00.0"};
    const Card second{.eeprom = "SST29EE512", .pfb = false, .device = 0x0020, .at = "02:00.0"};
    biosimage::Image tnt = newLayout();
    tnt.device = 0x0020;
    dir.write("machine.toml", cardToml(first, "a.rom") + cardToml(second, "b.rom"));
    dir.write("a.rom", text(biosimage::build(newLayout())));
    dir.write("b.rom", text(biosimage::build(tnt)));
    scenario::Result r = dir.run({"-s", "A.ROM"});
    // The TNT's own window lies elsewhere: only the base line is not checked.
    const std::string out = r.out;
    const size_t base = out.find("NV PCI base address: 0x");
    ASSERT_NE(base, std::string::npos);
    const size_t afterBase = out.find('\n', base) + 1;
    EXPECT_EQ(out.substr(0, base), consolelines::kNvBanner + kWarning);
    EXPECT_EQ(out.substr(afterBase),
              " *** Enabling the NV_PMC_ENABLE_PFB ***.\n00000200 NV_PMC_ENABLE -> 00100000\n"
              "Chip name=TNT, VendorID=0x10DE, DeviceID=0x20\nOpened A.ROM successfully.\n"
              "Checking for supported EEPROM...\n"
              "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n"
              "ROM size = 65536 bytes\nSuccessfully created A.ROM.\n");
    EXPECT_EQ(dir.read("A.ROM"), dir.read("b.rom"));
    EXPECT_EQ(r.status, 0);
}

// A register window the PC cannot map (base address register 0 unassigned):
// no operation runs.
TEST(NvChipSearch, UnmappableRegisterWindow) {
    scenario::Directory dir;
    dir.write("machine.toml", "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\nbar0 = 0x0\n"
                              "[card.nv]\neeprom = \"SST29EE512\"\n");
    std::string trace;
    scenario::Result r = runTraced(dir, {"-v", "-s", "A.ROM"}, trace);
    EXPECT_EQ(r.out, consolelines::kNvBanner + kWarning +
                         "mapping physical address failed\nCannot map NV34 (GeForce FX 5200) with PCI ID=0x322.\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(beeps(trace), kThreeBeeps);
    EXPECT_FALSE(dir.exists("A.ROM"));
}

}  // namespace nvread::nv_chip_search_test
