// The logs of what the flash parts and the serial ROM controller did are for
// tests: a machine keeps them only when asked, so a long run of the
// simulator does not grow its memory with every bus access.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/chips/ati_chip.h"
#include "sim/machine.h"

namespace {

struct LogCase {
    const char* part;
    bool accessLogs;
    size_t frames;  // the controller's, for one window read
    size_t events;  // the part's, for one write enable
};

const LogCase kLogCases[] = {
    {"M25P05", false, 0, 0},
    {"M25P05", true, 1, 1},
};

TEST(AccessLogs, KeptOnlyWhenTheMachineIsAskedForThem) {
    for (const LogCase& c : kLogCases) {
        SCOPED_TRACE(std::string(c.part) + (c.accessLogs ? ", logs on" : ", logs off"));
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = "";
        options.accessLogs = c.accessLogs;
        auto machine = sim::Machine::fromText(
            "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n[card.ati]\nrom_type = 6\nflash = \"" +
                std::string(c.part) + "\"\n",
            ".", options);
        auto& chip = dynamic_cast<sim::AtiChip&>(machine->card(0));
        ASSERT_NE(chip.part(), nullptr);
        chip.controller().readWindow(0, 1);
        auto& part = dynamic_cast<sim::SpiFlash&>(*chip.part());
        const uint8_t writeEnable = 0x06;
        part.frame(std::span(&writeEnable, 1), {});
        EXPECT_EQ(chip.controller().frames().size(), c.frames);
        EXPECT_EQ(part.accessLog().size(), c.events);
    }
}

}  // namespace
