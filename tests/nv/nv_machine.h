// In-process tests of the NVIDIA path on a simulated PC built in the test
// (the shared machine fixture); a test may fit its own flash part to the chip.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "nv/eeprom/eeprom_identify.h"
#include "nv/adapter/nv_adapter.h"
#include "sim/chips/chip_config.h"
#include "sim/chips/nv_chip.h"
#include "sim/machine.h"
#include "tests/support/machine_file.h"
#include "tests/support/machine_fixture.h"

class NvMachineTest : public MachineTest {
protected:
    // One NVIDIA card at 01:00.0 with these [card.nv] lines.
    static std::string nvCard(const std::string& nvLines, uint16_t device = 0x0322) {
        return machinefile::cardToml({.vendor = machinefile::kNvidia, .device = device, .table = nvLines});
    }

    // Boots a card whose chip carries `part` behind it instead of a
    // catalogue part, and finds it as the program does.
    void bootWithPart(bool serial, std::function<std::unique_ptr<sim::FlashPart>()> part) {
        boot(nvCard(std::string("eeprom = \"SST39SF010\"\nserial = ") + (serial ? "true" : "false") + "\n"), "",
             [part](const sim::CardDescription& card, sim::VirtualClock& clock, std::function<void()> onBusWrite) {
                 if (card.vendor != 0x10DE) return sim::makeCardDevice(card, clock, onBusWrite);
                 sim::NvChipConfig config;
                 config.serial = card.nv.serial;
                 return std::unique_ptr<sim::CardDevice>(std::make_unique<sim::NvChip>(config, part()));
             });
        ASSERT_TRUE(findNvAdapter());
    }
};
