// Nothing the capture does may change a card: every configuration register,
// every register the chip models keep and the state of the serial ROM
// controller are as before, and the parts saw only commands that read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_main.h"
#include "sim/chips/nv_chip.h"
#include "tests/support/machine_fixture.h"

namespace {

// The set-up's own changes (memory decoding, the borrowed ROM address, the
// prescaler and pads) and definitions whose scripts leave registers changed
// at release: an init step without restore and an end step.
const std::string kChipDefinitions =
    "asic 5159 FFFF KV7000 E4 F00000 400000\n"
    "init_reg 50 FFFFFFFF 100 0 0\n"
    "end_reg 54 0 1234\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic_sf 5B60 FFF0 KV9600 FFFF 0 0\n"
    "end_reg 58 0 5678\n"
    "wr_en 4C FFFFFFFF 2\n"
    "wr_dis 4C FFFFFFFD 0\n"
    "rom D5BF SST39VF010 20000 0\n"
    "rom 5D1F AT29C512 10000 128\n";

struct StateCase {
    const char* name;
    std::string machine;
};

const StateCase kStateCases[] = {
    {"ParallelCardWithMemoryDecodingOff",
     "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\ncommand = 0x0001\n"
     "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\n"},
    {"ParallelCardWithoutRomAddress",
     "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\nrom_bar = 0\n"
     "[card.ati]\nrom_type = 4\nflash = \"AT29C512\"\nwiring = \"remapped\"\n"},
    {"SerialCards",
     "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5B60\nlink = \"pcie\"\n"
     "[card.ati]\nrom_type = 7\nflash = \"SST25VF512\"\n"
     "[[card]]\nat = \"02:00.0\"\nvendor = 0x1002\ndevice = 0x5B61\nlink = \"pci\"\ncommand = 0x0006\n"
     "[card.ati]\nrom_type = 6\nflash = \"M25P05\"\n"},
    {"NvidiaParallelBoardWithMemoryInterfaceOff",
     "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n"
     "[card.nv]\neeprom = \"SST39SF010\"\npfb = false\n"},
    {"NvidiaSerialBoard",
     "[[card]]\nat = \"03:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n"
     "[card.nv]\neeprom = \"Pm25LV010\"\nserial = true\n"},
};

struct CardState {
    std::vector<uint32_t> config;
    std::vector<uint32_t> registers;
    bool operator==(const CardState&) const = default;
};

// What a part did with what it saw: commands that read (ID reads, ID mode
// entry and exit) and cycles it dropped are all a capture may cause. (An ID
// read through the wrong line map arrives as plain writes the part drops.)
bool changesThePart(const sim::FlashEvent& event) {
    using sim::FlashAction;
    if (event.action == FlashAction::IdEntry || event.action == FlashAction::IdExit ||
        event.action == FlashAction::ReadId || event.action == FlashAction::UnknownCommand)
        return false;
    return event.outcome == sim::FlashOutcome::Done;
}

class CaptureLeavesTheCard : public MachineTest {
protected:
    std::vector<CardState> state() {
        std::vector<CardState> cards;
        for (size_t i = 0; i < machine().cardCount(); ++i) {
            const sim::PciLocation& at = machine().description().cards[i].at;
            CardState card;
            for (uint8_t reg = 0; reg < 0xFC; reg += 4) card.config.push_back(machine().pci().read(at.bus, at.devfn(), reg, 4));
            card.config.push_back(machine().pci().read(at.bus, at.devfn(), 0xFC, 4));
            if (auto* ati = dynamic_cast<sim::AtiChip*>(&machine().card(i))) {
                for (uint32_t reg = 0; reg < sim::AtiChip::kRegisterApertureSize; reg += 4)
                    card.registers.push_back(ati->storedRegister(reg));
                card.registers.push_back(ati->controller().storedControl());
                card.registers.push_back(ati->controller().instruction());
                card.registers.push_back(ati->controller().writeEnableLatch());
            } else if (auto* nv = dynamic_cast<sim::NvChip*>(&machine().card(i))) {
                for (uint32_t reg : {0x200u, 0x1204u, 0x1850u, 0x101000u}) card.registers.push_back(nv->read(0, reg, 4));
            }
            cards.push_back(card);
        }
        return cards;
    }
};

TEST_F(CaptureLeavesTheCard, ConfigurationRegistersAndPartsAreAsBefore) {
    folder().write("vevederu.cfg", kChipDefinitions);
    int run = 0;
    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.name);
        boot(c.machine);
        const std::vector<CardState> before = state();
        std::string out = "twin" + std::to_string(run++);
        std::vector<char*> argv = {const_cast<char*>("tarnvel-capture"), out.data(), nullptr};
        ASSERT_EQ(captureMain(2, argv.data()), 0);
        const std::vector<CardState> after = state();
        ASSERT_EQ(after.size(), before.size());
        for (size_t card = 0; card < before.size(); ++card) {
            for (size_t i = 0; i < before[card].config.size(); ++i)
                EXPECT_EQ(after[card].config[i], before[card].config[i]) << "card " << card << " config " << std::hex << i * 4;
            for (size_t i = 0; i < before[card].registers.size(); ++i)
                EXPECT_EQ(after[card].registers[i], before[card].registers[i]) << "card " << card << " register entry " << std::hex << i * 4;
            sim::FlashPart* part = nullptr;
            if (auto* ati = dynamic_cast<sim::AtiChip*>(&machine().card(card))) part = ati->part();
            if (auto* nv = dynamic_cast<sim::NvChip*>(&machine().card(card))) part = nv->part();
            ASSERT_NE(part, nullptr);
            bool identified = false;
            for (const sim::FlashEvent& event : part->accessLog()) {
                EXPECT_FALSE(changesThePart(event)) << "card " << card << " action " << int(event.action);
                identified |= event.action == sim::FlashAction::ReadId || event.action == sim::FlashAction::IdExit;
            }
            EXPECT_TRUE(identified) << "card " << card << ": the part was never asked for its ID";
        }
    }
}

}  // namespace
