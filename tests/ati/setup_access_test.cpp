// Setting up and releasing access to one adapter: the four messages, the
// card's configuration registers after a failure, the borrowed frame-buffer
// address, the serial-ROM and pad registers, the init script and its undoing.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/commands/card_access.h"
#include "hw/pci_bios.h"
#include "tests/ati/parallel_card.h"

// The register aperture and the ROM window never stand in for each other,
// nor does a bare address for either.
static_assert(!std::is_convertible_v<RomWindow, RegisterAperture>);
static_assert(!std::is_convertible_v<RegisterAperture, RomWindow>);
static_assert(!std::is_convertible_v<Linear, RegisterAperture>);
static_assert(!std::is_convertible_v<Linear, RomWindow>);

namespace {

using parallel_test::kBus;
using parallel_test::kDevfn;

struct Bars {
    std::string bar0 = "0xE0000000";
    std::string bar2 = "0xE8000000";
    std::string romBar = "0xE8020000";
};

std::string card(const std::string& at, const Bars& bars, const std::string& flash = "SST39VF010",
                 unsigned romType = 4, const std::string& link = "agp") {
    return "[[card]]\nat = \"" + at + "\"\nvendor = 0x1002\ndevice = 0x5159\nlink = \"" + link +
           "\"\nbar0 = " + bars.bar0 + "\nbar2 = " + bars.bar2 + "\nrom_bar = " + bars.romBar +
           "\n[card.ati]\nrom_type = " + std::to_string(romType) + "\nflash = \"" + flash + "\"\n" +
           // The first card's 128 KB part holds the pattern; the others are
           // erased (two cards may not share an image, nor a 64 KB part take
           // a 128 KB one).
           (at == "01:00.0" && flash == "SST39VF010" ? "image = \"card0.rom\"\n" : "");
}

struct ConfigSnapshot {
    uint16_t command;
    uint32_t bar0, aperture, romBar;
    bool operator==(const ConfigSnapshot&) const = default;
};

ConfigSnapshot snapshot(uint8_t bus = kBus) {
    return {pciReadWord(bus, kDevfn, 0x04), pciReadDword(bus, kDevfn, 0x10),
            pciReadDword(bus, kDevfn, 0x18), pciReadDword(bus, kDevfn, 0x30)};
}

class SetupAccessTest : public MachineTest {
protected:
    void start(const std::string& toml, const std::string& config = "asic 5159 FFFF RV100 FFFF 0 0\n") {
        std::vector<uint8_t> image = parallel_test::pattern(0x20000, 7);
        folder().write("card0.rom", machinefile::text(image));
        boot(toml);
        loadConfig(config);
    }
    AsicDef& asic(int i = 0) { return atiConfig.asics[i]; }
    const char* setUp(uint32_t mode, uint8_t bus = kBus) {
        return SetupAccess(bus, kDevfn, asic(), regs, window, mode);
    }
    const char* release() { return SetupAccess(kBus, kDevfn, asic(), regs, window, kSetupRelease); }

    RegisterAperture regs;
    RomWindow window;
};

struct FailureCase {
    const char* name;
    Bars bars;
    const char* config;
    uint32_t mode;
    const char* message;
};

const FailureCase kFailures[] = {
    {"no register aperture", {.bar2 = "0"}, "asic 5159 FFFF RV100 FFFF 0 0\n", kSetupWrite,
     "Reg mapping error"},
    {"presence test fails", {}, "asic 5159 FFFF RV100 E4 F00000 500000\n", kSetupWrite,
     "Flash not detected"},
    {"no ROM address, no frame buffer", {.bar0 = "0", .romBar = "0"}, "asic 5159 FFFF RV100 FFFF 0 0\n",
     kSetupRead, "Rom mapping error"},
};

// What the test listing shows of a case; a byte dump would read the
// padding a copy leaves unset.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SetupAccessFailure : public SetupAccessTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetupAccessFailure, LeavesTheCardAsFound) {
    const FailureCase& c = GetParam();
    start(card("01:00.0", c.bars), c.config);
    pciWriteWord(kBus, kDevfn, 0x04, 0x0005);  // memory decoding off
    const ConfigSnapshot before = snapshot();
    const char* message = setUp(c.mode);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(AccessContext.activeMode, 0u);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
    // Nothing is left to undo.
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Messages, SetupAccessFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

TEST_F(SetupAccessTest, PresenceTestOnlyWhenWritingAndWhenDefined) {
    start(card("01:00.0", {}), "asic 5159 FFFF RV100 E4 F00000 500000\nasic 5159 FFFF RV100B FFFF 0 0\n");
    EXPECT_EQ(setUp(kSetupRead), nullptr);
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(SetupAccess(kBus, kDevfn, asic(1), regs, window, kSetupWrite), nullptr);
    EXPECT_EQ(release(), nullptr);
    // The test passes on a card whose register matches.
    asic(0).detectValue = 0x400000;
    EXPECT_EQ(setUp(kSetupWrite), nullptr);
}

TEST_F(SetupAccessTest, SecondSetUpFailsAndKeepsTheFirst) {
    start(card("01:00.0", {}) + card("02:00.0", {.bar0 = "0xD0000000", .bar2 = "0xD8000000", .romBar = "0xD8020000"}));
    ASSERT_EQ(setUp(kSetupWrite), nullptr);
    const RegisterAperture firstRegs = regs;
    const RomWindow firstWindow = window;
    const ConfigSnapshot second = snapshot(2);
    RegisterAperture otherRegs;
    RomWindow otherWindow;
    EXPECT_STREQ(SetupAccess(2, kDevfn, asic(), otherRegs, otherWindow, kSetupRead), "SetupAccess() fail");
    EXPECT_EQ(snapshot(2), second);
    EXPECT_EQ(AccessContext.activeMode, kSetupWrite);
    EXPECT_EQ(AccessContext.bus, kBus);
    EXPECT_EQ(readWindow(firstWindow, 0), 0x55);
    EXPECT_EQ(readRegByte(firstRegs, 0xE6) >> 4, 4u);
}

// The flash command's guard of the card's access: the card is set up while
// it lives and released when it goes, ROM writes off, whatever the way out.
TEST_F(SetupAccessTest, CardAccessReleasesTheCardWhenItGoes) {
    start(card("01:00.0", {}));
    const ConfigSnapshot before = snapshot();
    {
        CardAccess access(kBus, kDevfn, asic());
        ASSERT_EQ(access.failure(), nullptr);
        EXPECT_EQ(AccessContext.activeMode, kSetupWrite);
        access.allowRomWrites(true);
        EXPECT_NE(readRegByte(access.regs, 0x30) & 0x80, 0);
        EXPECT_EQ(readWindow(access.window, 0), 0x55);
    }
    EXPECT_EQ(AccessContext.activeMode, 0u);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
    EXPECT_EQ(snapshot(), before);
}

// A guard whose set-up failed owns nothing: the card set up before stays
// set up, and so does a card the run leaves as it is.
TEST_F(SetupAccessTest, CardAccessReleasesOnlyWhatItSetUp) {
    start(card("01:00.0", {}) + card("02:00.0", {.bar0 = "0xD0000000", .bar2 = "0xD8000000", .romBar = "0xD8020000"}));
    ASSERT_EQ(setUp(kSetupWrite), nullptr);
    {
        CardAccess second(2, kDevfn, asic());
        EXPECT_STREQ(second.failure(), "SetupAccess() fail");
    }
    EXPECT_EQ(AccessContext.activeMode, kSetupWrite);
    EXPECT_EQ(AccessContext.bus, kBus);
    EXPECT_EQ(release(), nullptr);
    {
        CardAccess access(kBus, kDevfn, asic());
        ASSERT_EQ(access.failure(), nullptr);
        access.leaveAsIs();
    }
    EXPECT_EQ(AccessContext.activeMode, kSetupWrite);
}

TEST_F(SetupAccessTest, HandsOutTheWindowAtTheCardsRomAddress) {
    start(card("01:00.0", {}));
    pciWriteWord(kBus, kDevfn, 0x04, 0x0001);
    const ConfigSnapshot before = snapshot();
    ASSERT_EQ(setUp(kSetupWrite), nullptr);
    EXPECT_EQ(pciReadWord(kBus, kDevfn, 0x04), 0x0003);
    EXPECT_EQ(pciReadDword(kBus, kDevfn, 0x30), 0xE8020001u);
    EXPECT_EQ(pciReadDword(kBus, kDevfn, 0x10) & ~0xFu, 0xE0000000u);
    EXPECT_EQ(readWindow(window, 0), 0x55);
    EXPECT_EQ(readWindow(window, 1), 0xAA);
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
}

// With no ROM address assigned the ROM shows at the frame buffer's address
// and the frame buffer moves to 80000000h until the release.
TEST_F(SetupAccessTest, BorrowsTheFrameBufferAddress) {
    start(card("01:00.0", {.romBar = "0"}));
    const ConfigSnapshot before = snapshot();
    ASSERT_EQ(setUp(kSetupRead), nullptr);
    EXPECT_EQ(pciReadDword(kBus, kDevfn, 0x10) & ~0xFu, 0x80000000u);
    EXPECT_EQ(pciReadDword(kBus, kDevfn, 0x30), 0xE0000001u);
    EXPECT_EQ(readWindow(window, 0), 0x55);
    EXPECT_EQ(readWindow(window, 1), 0xAA);
    EXPECT_EQ(machine().dpmi().mappings().size(), 2u);  // the first window was let go
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
}

TEST_F(SetupAccessTest, TracesTheAddressesAndTheRomStart) {
    start(card("01:00.0", {}));
    runOptions.debugTrace = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ(setUp(kSetupRead), nullptr);
    const std::string trace = testing::internal::GetCapturedStdout();
    char crom[64];
    std::snprintf(crom, sizeof crom, "crom: %#10x *crom:55\n", window.base);
    EXPECT_EQ(trace, "maddr:0xe0000000 raddr:0xe8020000\n"
                     "maddr:0xe0000000 raddr:0xe8020001 " + std::string(crom) +
                     "55 aa 40 58 fc 55 49 bd 77 ce 0b 49 f0 b5 64 b5 c3 c1 1e 8f 1d \n");
}

TEST_F(SetupAccessTest, InitScriptIsRestoredAsEachStepSays) {
    start(card("01:00.0", {}),
          "asic 5159 FFFF RV100 FFFF 0 0\n"
          "init_reg 100 FFFF0000 1234 FFFFFFFF 0\n"  // restored exactly
          "init_reg 104 0 CAFE 0 0\n"                // not undone
          "init_reg 108 0 5 FF 100\n"                // low byte of the old value, plus 100h
          "end_reg 10C 0 77\n"
          "end_reg 100 FF 9900\n");
    RegisterAperture aperture{mapPhysical(0xE8000000)};
    writeReg(aperture, 0x100, 0xAAAA5555);
    writeReg(aperture, 0x104, 0x11111111);
    writeReg(aperture, 0x108, 0x222222C3);
    unmapPhysical(aperture);
    ASSERT_EQ(setUp(kSetupWrite), nullptr);
    EXPECT_EQ(atiChip().storedRegister(0x100), 0xAAAA1234u);
    EXPECT_EQ(atiChip().storedRegister(0x104), 0x0000CAFEu);
    EXPECT_EQ(atiChip().storedRegister(0x108), 0x5u);
    EXPECT_EQ(asic().initScript.steps[0].savedValue, 0xAAAA5555u);
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(atiChip().storedRegister(0x104), 0x0000CAFEu);
    EXPECT_EQ(atiChip().storedRegister(0x108), 0x1C3u);
    EXPECT_EQ(atiChip().storedRegister(0x10C), 0x77u);
    // The end script runs after the restore and reads the register afresh.
    EXPECT_EQ(atiChip().storedRegister(0x100), 0x00009955u);
}

TEST_F(SetupAccessTest, SetUpAndReleaseWaitSettleTimes) {
    start(card("01:00.0", {}));
    uint64_t t0 = machine().clock().nowNs();
    ASSERT_EQ(setUp(kSetupRead), nullptr);
    uint64_t t1 = machine().clock().nowNs();
    EXPECT_EQ(release(), nullptr);
    uint64_t t2 = machine().clock().nowNs();
    EXPECT_GE(t1 - t0, 30 * sim::kMs);
    EXPECT_LT(t1 - t0, 31 * sim::kMs);
    EXPECT_GE(t2 - t1, 30 * sim::kMs);
    EXPECT_LT(t2 - t1, 31 * sim::kMs);
}

TEST_F(SetupAccessTest, PadRegistersAndParallelRomBitsUntouched) {
    start(card("01:00.0", {}));
    RegisterAperture aperture{mapPhysical(0xE8000000)};
    writeReg(aperture, 0x30, 0x00001000);
    writeReg(aperture, 0x198, 0xFFFFFFFF);
    writeReg(aperture, 0x19C, 0x12345678);
    writeReg(aperture, 0x1A0, 0x00280000);
    unmapPhysical(aperture);
    ASSERT_EQ(setUp(kSetupRead), nullptr);
    EXPECT_EQ(atiChip().storedRegister(0x198), 0x00380000u);
    EXPECT_EQ(atiChip().storedRegister(0x19C), 0x00300000u);
    EXPECT_EQ(atiChip().storedRegister(0x1A0), 0x00280000u);
    EXPECT_EQ(readReg(regs, 0x1C0) >> 24, 0x08u);
    EXPECT_EQ(atiChip().storedRegister(0x30), 0x00001000u);  // parallel ROM: the serial bit stays
}

struct SerialBitCase {
    const char* link;
    uint32_t register30, register4C;
};

TEST_F(SetupAccessTest, SerialRomClearsTheRomBitOfItsBus) {
    const SerialBitCase cases[] = {{"agp", 0x00000080, 0x000000FF}, {"pcie", 0x00001080, 0x000000FB}};
    for (const SerialBitCase& c : cases) {
        SCOPED_TRACE(c.link);
        AccessContext = AccessContextRecord{};
        start(card("01:00.0", {}, "M25P05", 6, c.link));
        parallelRom = false;
        RegisterAperture aperture{mapPhysical(0xE8000000)};
        writeReg(aperture, 0x30, 0x00001080);
        writeReg(aperture, 0x4C, 0x000000FF);
        unmapPhysical(aperture);
        ASSERT_EQ(setUp(kSetupRead), nullptr);
        EXPECT_EQ(atiChip().storedRegister(0x30), c.register30);
        EXPECT_EQ(atiChip().storedRegister(0x4C), c.register4C);
    }
}

TEST_F(SetupAccessTest, ReleaseWithoutSetUpDoesNothing) {
    start(card("01:00.0", {}));
    const ConfigSnapshot before = snapshot();
    EXPECT_EQ(release(), nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
}

TEST_F(SetupAccessTest, WriteScriptsApplyTheirSteps) {
    start(card("01:00.0", {}),
          "asic 5159 FFFF RV100 FFFF 0 0\nwr_en 30 FFFFFFFF 80\nwr_en 50 0 1234\nwr_dis 30 FFFFFF7F 0\n");
    ASSERT_EQ(setUp(kSetupWrite), nullptr);
    EXPECT_EQ(runWriteEnable(regs, asic()), 2);
    EXPECT_TRUE(atiChip().romWritePassThrough());
    EXPECT_EQ(atiChip().storedRegister(0x50), 0x1234u);
    EXPECT_EQ(runWriteDisable(regs, asic()), 1);
    EXPECT_FALSE(atiChip().romWritePassThrough());
}

TEST_F(SetupAccessTest, FindsTheFirstAdapterWhoseFlashIsPresent) {
    // Card 0 has a serial strap and no definition of that kind; card 1 fails
    // the presence test until its register says a part is there; card 2 is
    // always found.
    start(card("01:00.0", {}, "M25P05", 6) +
              card("02:00.0", {.bar0 = "0xD0000000", .bar2 = "0xD8000000", .romBar = "0xD8020000"}) +
              card("03:00.0", {.bar0 = "0xC0000000", .bar2 = "0xC8000000", .romBar = "0xC8020000"}),
          "asic 5159 FFFF RV100 50 FF 5A\n");
    ASSERT_EQ(scanAdapters(), 3);
    ASSERT_EQ(AdapterTable.entries[0].asicIndex, atiConfig.asicCount);
    EXPECT_EQ(findFlashAdapter(), 0xFFFF);
    RegisterAperture aperture{mapPhysical(0xC8000000)};
    writeReg(aperture, 0x50, 0x5A);
    unmapPhysical(aperture);
    EXPECT_EQ(findFlashAdapter(), 2);
    aperture = RegisterAperture{mapPhysical(0xD8000000)};
    writeReg(aperture, 0x50, 0x5A);
    unmapPhysical(aperture);
    EXPECT_EQ(findFlashAdapter(), 1);
    EXPECT_EQ(AccessContext.activeMode, 0u);
    EXPECT_EQ(machine().dpmi().mappings().size(), 0u);
}

}  // namespace
