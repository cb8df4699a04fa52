// The machine keys the NVIDIA boards brought: the lock keys on at power-up
// (keyboard_locks), the straps of register 101000h besides `serial`, and ID
// overrides with continuation codes for a maker of a later JEDEC bank.
#include <gtest/gtest.h>

#include <string>

#include "machine_text.h"
#include "test_card.h"

namespace {

using simtest::BadFile;
using simtest::problemWith;
using simtest::testMachine;

// Lines 1 to 4.
const std::string kNvCard = "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n";

// `value` is pasted into the file as raw TOML, so it keeps its own brackets and quotes.
// `shiftBits` uses the bit places of the BIOS shift byte: 10h scroll, 20h num, 40h caps.
struct LockCase {
    std::string value;
    uint8_t shiftBits;
};

// The names are ORed together, so order and repeats do not matter: scroll, num and caps in that
// order give 10h | 20h | 40h = 70h, and caps twice stays 40h, where adding would give 80h.
TEST(KeyboardLocks, NamesBecomeTheShiftByteBits) {
    const LockCase cases[] = {
        {"[]", 0x00},
        {"[\"num\"]", 0x20},
        {"[\"caps\"]", 0x40},
        {"[\"scroll\"]", 0x10},
        {"[\"scroll\", \"num\", \"caps\"]", 0x70},
        {"[\"caps\", \"caps\"]", 0x40},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(sim::parseMachineText("keyboard_locks = " + c.value + "\n", ".").keyboardLocks, c.shiftBits);
    }
    EXPECT_EQ(sim::parseMachineText("", ".").keyboardLocks, 0x00) << "no lock key on by default";
}

// The report names the line of the offending element, not of the key: "shift" stands on the second
// line of its array, hence m.toml:2. Names are case-sensitive, and only a wrong string is quoted
// back; a value of the wrong type gets the bare message.
TEST(KeyboardLocks, BadValuesStopWithTheirLine) {
    const BadFile bad[] = {
        {"keyboard_locks = \"num\"\n", "m.toml:1: \"keyboard_locks\" must be an array of \"num\", \"caps\" or \"scroll\""},
        {"keyboard_locks = [\"num\",\n\"shift\"]\n",
         "m.toml:2: \"keyboard_locks\" must be an array of \"num\", \"caps\" or \"scroll\", not \"shift\""},
        {"keyboard_locks = [\"Num\"]\n",
         "m.toml:1: \"keyboard_locks\" must be an array of \"num\", \"caps\" or \"scroll\", not \"Num\""},
        {"keyboard_locks = [1]\n", "m.toml:1: \"keyboard_locks\" must be an array of \"num\", \"caps\" or \"scroll\""},
    };
    // A bad file that the reader accepts yields "no problem", so it fails this comparison too.
    for (const BadFile& c : bad) EXPECT_EQ(problemWith(c.toml), c.message) << c.toml;
}

TEST(KeyboardLocks, LocksAreOnAtPowerUpAndOnlyChangesAreTraced) {
    auto machine = testMachine("keyboard_locks = [\"num\", \"caps\"]\n", "k");
    EXPECT_EQ(machine->readLinear(0x417, 1), 0x60u) << "the BIOS shift byte holds the lock keys";
    EXPECT_EQ(machine->keyboard().ledBits(), 0x60) << "and the LEDs show them";
    // This poll comes before the write so that the power-up state is shown to be the starting
    // point, not a change to report.
    machine->keyAvailable();
    EXPECT_TRUE(machine->trace().lines().empty()) << "a poll that changes nothing is no event";
    machine->writeLinear(0x417, 1, 0x00);
    machine->keyAvailable();
    ASSERT_EQ(machine->trace().lines().size(), 1u);
    // Two locks went off, but one event carries the state of all three. The time is part of the
    // comparison, so a change in simulated time before this point shows up here.
    EXPECT_EQ(machine->trace().lines()[0], R"({"t_us":10,"event":"leds","num":false,"caps":false,"scroll":false})");
}

TEST(NvStraps, TheOtherStrapBitsAtPowerUp) {
    // Bit 29 is free for `straps`, while bit 30 belongs to `serial` and must be refused here, so
    // that the two keys cannot contradict each other. The value 0x100000000 needs 33 bits and must
    // be reported, not cut down to 0.
    const auto machine = sim::parseMachineText(kNvCard + "[card.nv]\nstraps = 0x20000000\n", ".");
    EXPECT_EQ(machine.cards[0].nv.straps, 0x20000000u);
    EXPECT_FALSE(machine.cards[0].nv.serial);
    EXPECT_EQ(sim::parseMachineText(kNvCard + "[card.nv]\n", ".").cards[0].nv.straps, 0u);
    const BadFile bad[] = {
        {kNvCard + "[card.nv]\nstraps = 0x40000000\n", "m.toml:6: \"straps\" leaves bit 30 (0x40000000) to \"serial\""},
        {kNvCard + "[card.nv]\nstraps = 0x100000000\n", "m.toml:6: \"straps\" must be from 0 to 0xFFFFFFFF, not 0x100000000"},
    };
    for (const BadFile& c : bad) EXPECT_EQ(problemWith(c.toml), c.message) << c.toml;
}

// The last two numbers are maker and device, and whatever precedes them is counted: four numbers
// leave two continuation codes. With just two numbers a leading 7Fh is therefore the maker.
TEST(IdOverride, ContinuationCodesStandBeforeTheMaker) {
    const auto machine =
        sim::parseMachineText(kNvCard + "[card.nv]\nid = [0x7F, 0x7F, 0x9D, 0x7B]\neeprom = \"AT25F512\"\n", ".");
    const sim::CardFlashConfig& flash = machine.cards[0].nv.flash;
    EXPECT_EQ(flash.id, (std::pair<uint8_t, uint8_t>{0x9D, 0x7B}));
    EXPECT_EQ(flash.idContinuations, 2);
    const auto plain = sim::parseMachineText(kNvCard + "[card.nv]\nid = [0x7F, 0x40]\neeprom = \"AT25F512\"\n", ".");
    EXPECT_EQ(plain.cards[0].nv.flash.id, (std::pair<uint8_t, uint8_t>{0x7F, 0x40})) << "a maker byte of 7Fh itself";
    EXPECT_EQ(plain.cards[0].nv.flash.idContinuations, 0);
}

TEST(IdOverride, BadContinuationsStopWithTheirLine) {
    const BadFile bad[] = {
        {kNvCard + "[card.nv]\neeprom = \"AT25F512\"\nid = [0x7F,\n0x7E, 0x9D, 0x7B]\n",
         "m.toml:8: \"id\": only continuation codes (0x7F) may stand before maker and device"},
        {kNvCard + "[card.nv]\neeprom = \"AT25F512\"\nid = []\n",
         "m.toml:7: \"id\" must be [maker, device], two integers from 0 to 0xFF"},
        {kNvCard + "[card.nv]\neeprom = \"AT25F512\"\nid = [0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, "
                   "0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x9D, 0x7B]\n",
         "m.toml:7: \"id\": at most 15 continuation codes"},
        {kNvCard + "[card.nv]\nid = [0x7F, 0xBF, 0x5D]\neeprom = \"SST29EE512\"\n",
         "m.toml:6: \"id\" with continuation codes needs a serial part, not \"SST29EE512\""},
        {kNvCard + "[card.nv]\nid = [0x7F, 0xBF, 0x5D]\n",
         "m.toml:6: \"id\" with continuation codes needs a serial part, not \"none\""},
        {kNvCard + "[card.ati]\nflash = \"SST39VF010\"\nid = [0x7F, 0xBF, 0xD5]\n",
         "m.toml:7: \"id\" with continuation codes needs a serial part, not \"SST39VF010\""},
    };
    for (const BadFile& c : bad) EXPECT_EQ(problemWith(c.toml), c.message) << c.toml;
}

}  // namespace
