// In-process tests of the NVIDIA path on a simulated PC built in the test:
// the program's records reset, a fresh working directory, and the machine
// installed as the platform. A test may fit its own flash part to the chip.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "nv/eeprom_identify.h"
#include "nv/nv_adapter.h"
#include "sim/chips/chip_config.h"
#include "sim/chips/nv_chip.h"
#include "sim/machine.h"
#include "tests/support/program_records.h"
#include "tests/support/scenario.h"

class NvMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramRecords();
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }

    void TearDown() override {
        sim::setCurrentMachine(nullptr);
        machine_.reset();
        std::filesystem::current_path(previousFolder_);
    }

    // One NVIDIA card at 01:00.0 with these [card.nv] lines.
    static std::string nvCard(const std::string& nvLines, uint16_t device = 0x0322) {
        char head[128];
        std::snprintf(head, sizeof head, "[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x%04X\n", device);
        return std::string(head) + "[card.nv]\n" + nvLines;
    }

    sim::Machine& boot(const std::string& toml, sim::CardFactory factory = {}) {
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = "";
        options.cardFactory = std::move(factory);
        machine_ = sim::Machine::fromText(toml, folder_.path(), options);
        sim::setCurrentMachine(machine_.get());
        return *machine_;
    }

    // Boots a card whose chip carries `part` behind it instead of a
    // catalogue part, and finds it as the program does.
    void bootWithPart(bool serial, std::function<std::unique_ptr<sim::FlashPart>()> part) {
        boot(nvCard(std::string("eeprom = \"SST39SF010\"\nserial = ") + (serial ? "true" : "false") + "\n"),
             [part](const sim::CardDescription& card, sim::VirtualClock& clock, std::function<void()> onBusWrite) {
                 if (card.vendor != 0x10DE) return sim::makeCardDevice(card, clock, onBusWrite);
                 sim::NvChipConfig config;
                 config.serial = card.nv.serial;
                 return std::unique_ptr<sim::CardDevice>(std::make_unique<sim::NvChip>(config, part()));
             });
        ASSERT_TRUE(findNvAdapter());
    }

    sim::Machine& machine() { return *machine_; }

private:
    scenario::Directory folder_;
    std::filesystem::path previousFolder_;
    std::unique_ptr<sim::Machine> machine_;
};
