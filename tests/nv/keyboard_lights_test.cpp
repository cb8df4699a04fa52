// The running light on the keyboard LEDs: its order, what a step keeps of
// the shift byte, and the restore.
#include <vector>

#include "nv/feedback/beeps_lights.h"
#include "tests/nv/nv_machine.h"

namespace {

constexpr uint32_t kShiftByte = 0x417;
constexpr uint8_t kScroll = 0x10, kNum = 0x20, kCaps = 0x40;

class KeyboardLights : public NvMachineTest {};

TEST_F(KeyboardLights, StepsRunInOrderAndRestoreClearsTheLocks) {
    boot(nvCard("eeprom = \"SST39SF010\"\n"));
    // Caps Lock and Scroll Lock on, right Shift held, Insert mode on.
    machine().ram()[kShiftByte] = kCaps | kScroll | 0x01 | 0x80;
    keyboardLights(LightMode::Save);
    EXPECT_EQ(machine().ram()[kShiftByte], kCaps | kScroll | 0x01 | 0x80) << "save writes nothing";

    std::vector<uint8_t> lit;
    for (int i = 0; i < 8; ++i) {
        keyboardLights(LightMode::Step);
        const uint8_t byte = machine().ram()[kShiftByte];
        EXPECT_EQ(byte & 0x8F, 0x81) << "a step keeps the other bits of the shift byte";
        lit.push_back(byte & (kScroll | kNum | kCaps));
    }
    // One lock at a time, Num, Caps, Scroll, Caps, over and over. The light
    // is one for the whole run, so it may start anywhere in its cycle.
    const uint8_t pattern[] = {kNum, kCaps, kScroll, kCaps};
    int start = -1;
    for (int r = 0; r < 4 && start < 0; ++r) {
        bool fits = true;
        for (int i = 0; i < 8; ++i) fits = fits && lit[size_t(i)] == pattern[(r + i) % 4];
        if (fits) start = r;
    }
    EXPECT_GE(start, 0) << "the lights do not run Num, Caps, Scroll, Caps";

    keyboardLights(LightMode::Restore);
    EXPECT_EQ(machine().ram()[kShiftByte], 0x81) << "restore writes the saved byte without its locks";

    // Each step showed on the LEDs through the keyboard poll.
    size_t ledEvents = 0;
    for (const std::string& line : machine().trace().lines())
        if (line.find("\"event\":\"leds\"") != std::string::npos) ++ledEvents;
    EXPECT_EQ(ledEvents, 9u);
}

}  // namespace
