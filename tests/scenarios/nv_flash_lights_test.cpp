// The running light on the keyboard LEDs over an NVIDIA flash, for a screen
// that may be blank: stepped five times a dot of the chip erase and once a
// progress dot, and put back after the programming, as the trace shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_flash_lights_test {

std::string ledsOf(const std::string& line) {
    std::string state;
    for (const char* key : {"num", "caps", "scroll"})
        if (line.find(std::string("\"") + key + "\":true") != std::string::npos) state += std::string(key) + " ";
    return state.empty() ? "off" : state.substr(0, state.size() - 1);
}

// With Num Lock and Caps Lock on at power-up: the light runs Num, Caps,
// Scroll, Caps over 50 erase steps and 2 progress dots (a 4 KB image), and
// the restore writes back the shift byte as the flash found it with its
// three lock bits cleared: all three LEDs end dark.
TEST(NvFlashLights, RunningLightOverAFlashAndItsRestore) {
    scenario::Directory directory;
    const Card card = {.eeprom = "SST39SF010", .machine = "keyboard_locks = [\"num\", \"caps\"]\n", .rom = cardBios()};
    install(directory, card);
    directory.write("new.rom", text(fileBios(3, 4 * KiB)));

    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});
    ASSERT_EQ(r.status, 0) << r.out;

    const char* pattern[] = {"num", "caps", "scroll", "caps"};
    std::vector<std::string> expected;
    for (int step = 0; step < 50 + 2; ++step) expected.push_back(pattern[step % 4]);
    expected.push_back("off");
    std::vector<std::string> seen;
    for (const std::string& line : traceEvents(directory.read("trace.jsonl"), "leds")) seen.push_back(ledsOf(line));
    EXPECT_EQ(seen, expected);
}

// A failed programming puts the lock keys back as a good one does: the
// light does not stay where its last step put it.
TEST(NvFlashLights, FailurePutsTheLightsBack) {
    scenario::Directory directory;
    const Card card = {.eeprom = "SST29EE512", .partSize = 64 * KiB, .fault = "stuck = [0x0900]\n",
                       .rom = cardBios()};
    install(directory, card);
    directory.write("new.rom", text(fileBios()));
    scenario::Result r = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});
    ASSERT_EQ(r.status, 1) << r.out;
    // Pages 0 to 17 written: dots before pages 0 and 16, then the restore.
    std::vector<std::string> seen;
    for (const std::string& line : traceEvents(directory.read("trace.jsonl"), "leds")) seen.push_back(ledsOf(line));
    EXPECT_EQ(seen, (std::vector<std::string>{"num", "caps", "off"}));
}

}  // namespace nvflash::nv_flash_lights_test
