// The virtual clock: the cost of each platform call, the port 61h refresh
// toggle, the fast-forward of repeated reads, and the two devices that report
// through time (speaker tones, keyboard LEDs).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "test_card.h"

namespace {

using simtest::testCard;
using simtest::testMachine;

constexpr const char* kBar0Card = R"(
[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
bar0 = 0xE0000000
[card.ati]
)";

// Maps BAR0's 64 KB: BX is the upper half of the physical address and SI the upper half of the
// size. An interrupt ends a wait, so callers map before the first read they repeat.
uint32_t mapBar0(sim::Machine& machine) {
    platform::Registers regs;
    regs.eax = 0x0800;
    regs.ebx = 0xE000;
    regs.esi = 0x0001;
    machine.intCall(0x31, regs);
    EXPECT_FALSE(regs.carry);
    return (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF);
}

TEST(VirtualClock, EachPlatformCallCostsItsFixedTime) {
    struct CostCase {
        const char* call;
        std::function<void(sim::Machine&)> run;
        uint64_t ns;
    };
    const CostCase cases[] = {
        {"port read", [](sim::Machine& m) { m.in(0x80, 1); }, 250},
        {"port write", [](sim::Machine& m) { m.out(0x80, 1, 0); }, 250},
        {"port EBh write", [](sim::Machine& m) { m.out(0xEB, 1, 0); }, 1000},
        {"memory read", [](sim::Machine& m) { m.readLinear(0x417, 1); }, 250},
        {"memory write", [](sim::Machine& m) { m.writeLinear(0x500, 4, 1); }, 250},
        {"block of 8 bytes", [](sim::Machine& m) { uint8_t b[8]; m.readBlock(0x500, b, 8); }, 8 * 250},
        {"clock query", [](sim::Machine& m) { m.clockMs(); }, 1000},
        {"keyboard poll", [](sim::Machine& m) { m.keyAvailable(); }, 10000},
        {"delay", [](sim::Machine& m) { m.delayMs(7); }, 7000000},
    };
    for (const CostCase& c : cases) {
        auto machine = testMachine(kBar0Card, "k");
        uint64_t before = machine->clock().nowNs();
        c.run(*machine);
        EXPECT_EQ(machine->clock().nowNs() - before, c.ns) << c.call;
    }
    auto machine = testMachine(kBar0Card);
    machine->clock().advanceNs(2500 * sim::kUs);
    EXPECT_EQ(machine->clockMs(), 2u) << "whole milliseconds since power-up";
}

TEST(VirtualClock, Port61Bit4TogglesEvery15Microseconds) {
    auto machine = testMachine(kBar0Card);
    std::vector<uint64_t> flips;
    uint32_t last = machine->in(0x61, 1) & 0x10;
    int reads = 1;
    while (flips.size() < 6) {
        uint32_t bit = machine->in(0x61, 1) & 0x10;
        ++reads;
        if (bit != last) flips.push_back(machine->clock().nowNs() - 250);  // the moment of the read
        last = bit;
    }
    for (size_t i = 0; i < flips.size(); ++i) EXPECT_EQ(flips[i], (i + 1) * 15 * sim::kUs) << "flip " << i;
    EXPECT_LE(reads, 20) << "a wait for toggles is fast-forwarded";
}

struct Between {
    const char* what;
    std::function<void(sim::Machine&, uint32_t bar0)> run;
    bool keepsTheWait;
};

TEST(VirtualClock, ARepeatedReadMovesTheClockToTheNextPossibleChange) {
    const Between cases[] = {
        {"nothing", [](sim::Machine&, uint32_t) {}, true},
        {"a clock query", [](sim::Machine& m, uint32_t) { m.clockMs(); }, true},
        {"a delay", [](sim::Machine& m, uint32_t) { m.delayMs(0); }, true},
        {"a delay port write", [](sim::Machine& m, uint32_t) { m.out(0xEB, 1, 0); }, true},
        {"a RAM write of the same value", [](sim::Machine& m, uint32_t) { m.writeLinear(0x600, 1, 0); }, true},
        {"a configuration write that changes nothing", [](sim::Machine& m, uint32_t) {
             m.out(0xCF8, 4, 0x8001000C);
             m.out(0xCFC, 1, 0x00);
         }, true},
        {"a RAM write that changes it", [](sim::Machine& m, uint32_t) { m.writeLinear(0x600, 1, 1); }, false},
        {"a read elsewhere", [](sim::Machine& m, uint32_t) { m.readLinear(0x601, 1); }, false},
        {"a write to a card", [](sim::Machine& m, uint32_t bar0) { m.writeLinear(bar0 + 0x10, 1, 0); }, false},
        {"a keyboard poll", [](sim::Machine& m, uint32_t) { m.keyAvailable(); }, false},
        {"a software interrupt", [](sim::Machine& m, uint32_t) {
             platform::Registers regs;
             regs.eax = 0x0300;
             m.intCall(0x10, regs);
         }, false},
        {"a configuration write that changes a register", [](sim::Machine& m, uint32_t) {
             m.out(0xCF8, 4, 0x8001000C);
             m.out(0xCFC, 1, 0x20);
         }, false},
    };
    for (const Between& c : cases) {
        auto machine = testMachine(kBar0Card, "k");
        uint32_t bar0 = mapBar0(*machine);
        machine->out(0xCF8, 4, 0x8001000C);
        machine->readLinear(0x600, 1);
        c.run(*machine, bar0);
        uint64_t before = machine->clock().nowNs();
        machine->readLinear(0x600, 1);
        uint64_t spent = machine->clock().nowNs() - before;
        if (c.keepsTheWait) {
            EXPECT_EQ(spent, 250 + sim::kMs) << c.what << ": RAM never changes by itself, so 1 ms";
        } else {
            EXPECT_EQ(spent, 250u) << c.what;
        }
    }
}

TEST(VirtualClock, FastForwardStopsAtTheCardsNextEventAndNeverForWalksOrNewValues) {
    auto machine = testMachine(kBar0Card);
    auto& card = testCard(*machine, 0);
    uint32_t bar0 = mapBar0(*machine);

    machine->readLinear(bar0, 4);
    card.nextEvent = machine->clock().nowNs() + 200 * sim::kUs;
    machine->readLinear(bar0, 4);
    EXPECT_EQ(machine->clock().nowNs(), card.nextEvent) << "the end of a busy period";

    card.nextEvent = sim::kNever;
    uint64_t before = machine->clock().nowNs();
    machine->readLinear(bar0, 2);  // another width is another read
    EXPECT_EQ(machine->clock().nowNs() - before, 250u);

    before = machine->clock().nowNs();
    for (uint32_t i = 0; i < 100; ++i) machine->readLinear(bar0 + i, 1);
    EXPECT_EQ(machine->clock().nowNs() - before, 100 * 250u) << "a walk through memory runs at access speed";

    machine->readLinear(0x700, 1);
    machine->ram()[0x700] = 9;  // a value that changed is not a wait
    before = machine->clock().nowNs();
    machine->readLinear(0x700, 1);
    EXPECT_EQ(machine->clock().nowNs() - before, 250u);

}

TEST(VirtualClock, AWaitOnPort61EndsAtItsNextToggleOrAnEarlierCardEvent) {
    for (bool cardEventFirst : {false, true}) {
        auto machine = testMachine(kBar0Card);
        auto& card = testCard(*machine, 0);
        machine->clock().advanceTo(101 * sim::kUs);  // toggles at 90 and 105 us
        uint32_t first = machine->in(0x61, 1);
        if (cardEventFirst) card.nextEvent = 103 * sim::kUs;
        EXPECT_EQ(machine->in(0x61, 1), first);
        EXPECT_EQ(machine->clock().nowNs(), (cardEventFirst ? 103 : 105) * sim::kUs);
        if (!cardEventFirst) {
            EXPECT_NE(machine->in(0x61, 1), first);
        }
    }
}

TEST(VirtualClock, ABusyWaitOfTenSecondsTakesAboutTenThousandReads) {
    auto machine = testMachine(kBar0Card);
    uint32_t bar0 = mapBar0(*machine);
    uint32_t start = machine->clockMs();
    int reads = 0;
    while (machine->clockMs() - start < 10000) {
        machine->readLinear(bar0, 1);
        ++reads;
    }
    EXPECT_LT(reads, 10100);
    EXPECT_GT(reads, 9900);
}

TEST(VirtualClock, InRealTimeADelaySleepsAndTheClockFollowsTheWallClock) {
    sim::MachineOptions options = simtest::testOptions();
    options.realtime = true;
    sim::Machine machine(sim::parseMachineText(kBar0Card, "."), options);
    auto wallStart = std::chrono::steady_clock::now();
    uint32_t start = machine.clockMs();
    machine.delayMs(30);
    uint32_t spent = machine.clockMs() - start;
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallStart);
    EXPECT_GE(wall.count(), 30);
    EXPECT_GE(spent, 30u);
    EXPECT_LE(spent, static_cast<uint32_t>(wall.count()) + 1);
}

TEST(Speaker, EachToneIsOneBeepWithItsFrequencyAndLength) {
    auto machine = testMachine(kBar0Card);
    machine->delayMs(5);
    for (int tone = 0; tone < 2; ++tone) {
        machine->out(0x43, 1, 0xB6);  // channel 2, low then high byte, mode 3
        machine->out(0x42, 1, 298 & 0xFF);
        machine->out(0x42, 1, 298 >> 8);
        uint8_t gate = static_cast<uint8_t>(machine->in(0x61, 1));
        machine->out(0x61, 1, gate | 3);
        machine->delayMs(10);
        machine->out(0x61, 1, gate & ~3);
        machine->delayMs(300);
    }
    machine->out(0x61, 1, 1);  // the timer gate alone sounds nothing
    machine->delayMs(10);
    machine->out(0x61, 1, 0);
    const std::vector<std::string> expected = {
        R"({"t_us":5001,"event":"beep","hz":4004,"ms":10})",
        R"({"t_us":315002,"event":"beep","hz":4004,"ms":10})",
    };
    EXPECT_EQ(machine->trace().lines(), expected);
}

TEST(Speaker, ANewCountWhileSoundingStartsANewTone) {
    auto machine = testMachine(kBar0Card);
    machine->out(0x43, 1, 0xB6);
    machine->out(0x42, 1, 0x00);
    machine->out(0x42, 1, 0x10);  // 1000h: 291 Hz
    machine->out(0x61, 1, 3);
    machine->delayMs(20);
    machine->out(0x42, 1, 0x2A);
    machine->out(0x42, 1, 0x01);  // 12Ah = 298: 4004 Hz
    machine->delayMs(30);
    machine->out(0x61, 1, 0);
    ASSERT_EQ(machine->trace().lines().size(), 2u);
    EXPECT_NE(machine->trace().lines()[0].find(R"("hz":291,"ms":20)"), std::string::npos);
    EXPECT_NE(machine->trace().lines()[1].find(R"("hz":4004,"ms":30)"), std::string::npos);
}

TEST(KeyboardLeds, TheShiftByteReachesTheLedsAtTheNextPoll) {
    auto machine = testMachine(kBar0Card, "x");
    machine->writeLinear(0x417, 1, 0x20);  // Num Lock
    EXPECT_TRUE(machine->trace().lines().empty()) << "not before the poll";
    machine->keyAvailable();
    machine->keyAvailable();  // no change, no event
    machine->writeLinear(0x417, 1, 0x20 | 0x03);  // shift keys are not LEDs
    machine->keyAvailable();
    machine->writeLinear(0x417, 1, 0x50);  // Caps and Scroll Lock
    machine->keyAvailable();
    const std::vector<std::string> expected = {
        R"({"t_us":0,"event":"leds","num":true,"caps":false,"scroll":false})",
        R"({"t_us":30,"event":"leds","num":false,"caps":true,"scroll":true})",
    };
    EXPECT_EQ(machine->trace().lines(), expected);
    EXPECT_EQ(machine->keyboard().ledBits(), 0x50);
}

}  // namespace
