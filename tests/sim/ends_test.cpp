// The ends of a run (the program's exit, the end of the keys, a restart, a
// power cut) and the video BIOS that draws the program's last line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "test_card.h"

namespace {

using platform::Registers;
using simtest::testCard;
using simtest::testMachine;

// Runs small programs against a simulated machine and checks how each run ends. An end is a thrown
// sim::ProgramExit: runToEnd catches it and gathers the exit status, the stderr text and the
// trace, whose last line is the exit and whose line before may name the cause. The machine
// outlives the throw, so card contents and write counts can be read afterwards. Card 0 in the
// shared text loses power at its third bus write, so a test using it for anything else must stay
// below that.
constexpr const char* kTwoCards = R"(
[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
bar0 = 0xE0000000
[card.ati]
[card.fault]
power_cut = 3

[[card]]
at = "02:00.0"
vendor = 0x10DE
device = 0x0040
[card.nv]
)";

struct Ending {
    int status;
    std::string stderrText;
    std::vector<std::string> trace;
};

// Runs `program` until the machine ends it; every end saves each card once.
Ending runToEnd(sim::Machine& machine, const std::function<void(sim::Machine&)>& program) {
    // The -1 stays if the program returns by itself. ADD_FAILURE does not leave the function, so
    // the stderr capture is still closed below.
    Ending ending{-1, {}, {}};
    testing::internal::CaptureStderr();
    try {
        program(machine);
        ADD_FAILURE() << "the run did not end";
    } catch (const sim::ProgramExit& exit) {
        ending.status = exit.status;
    }
    ending.stderrText = testing::internal::GetCapturedStderr();
    ending.trace = machine.trace().lines();
    // Exactly one save is expected even for a card the program never touched; a missing save and a
    // repeated one both fail here.
    for (size_t i = 0; i < machine.cardCount(); ++i) EXPECT_EQ(testCard(machine, i).saves, 1) << "card " << i;
    return ending;
}

TEST(Ends, TheKeysRunOutWhenTheProgramWaitsForOneMore) {
    auto machine = testMachine(kTwoCards, "1q");
    Ending ending = runToEnd(*machine, [](sim::Machine& m) {
        EXPECT_TRUE(m.keyAvailable());
        EXPECT_EQ(m.readKey(), '1');
        EXPECT_EQ(m.readKey(), 'q');
        EXPECT_TRUE(m.keyAvailable()) << "after the last key the poll answers yes, so the next read ends the run";
        m.readKey();
    });
    EXPECT_EQ(ending.status, 124);
    EXPECT_EQ(ending.stderrText, "tarnvel-sim: no more keys on stdin\n");
    const std::vector<std::string> expected = {
        R"({"t_us":10,"event":"key","key":"1"})",
        R"({"t_us":20,"event":"key","key":"q"})",
        R"({"t_us":40,"event":"exit","status":124})",
    };
    EXPECT_EQ(ending.trace, expected);
}

TEST(Ends, EveryWayOfEndingSavesTheImagesAndTracesTheExit) {
    struct EndCase {
        const char* how;
        std::function<void(sim::Machine&)> program;
        int status;
        std::string stderrText;
        std::string lastButOneEvent;  // before "exit", if any
    };
    // DPMI function 0201h points real-mode vector 10h at CX:DX, here FFFF:0000, the PC's reset
    // address; the next video call then goes there and does not return.
    auto restartVector = [](sim::Machine& m) {
        Registers set;
        set.eax = 0x0201;
        set.ebx = 0x10;
        set.ecx = 0xFFFF;
        set.edx = 0x0000;
        m.intCall(0x31, set);
        EXPECT_FALSE(set.carry);
        Registers all;
        m.intCall(0x10, all);
    };
    const EndCase cases[] = {
        {"exitProgram", [](sim::Machine& m) { m.exitProgram(7); }, 7, "", ""},
        {"interrupt 10h through FFFF:0000", restartVector, 0, "tarnvel-sim: machine restarted\n", "restart"},
        {"keyboard controller reset", [](sim::Machine& m) { m.out(0x64, 1, 0xFE); }, 0,
         "tarnvel-sim: machine restarted\n", "restart"},
        {"power cut at the third bus write", [](sim::Machine& m) {
             // DPMI function 0800h maps the physical address in BX:CX, here the first card's bar0
             // E0000000h, and returns the linear address in the same register pair.
             platform::Registers map;
             map.eax = 0x0800;
             map.ebx = 0xE000;
             map.edi = 0x1000;
             m.intCall(0x31, map);
             uint32_t linear = (map.ebx & 0xFFFF) << 16 | (map.ecx & 0xFFFF);
             // The third write cuts the power, so the loop never reaches its fourth turn.
             for (uint8_t i = 0; i < 10; ++i) m.writeLinear(linear + i, 1, i + 1);
         }, 125, "tarnvel-sim: power cut\n", "power_cut"},
        // Noted by the machine's handler, acted on at the next platform call.
        {"SIGTERM from outside", [](sim::Machine& m) {
             raise(SIGTERM);
             // Allows about two seconds of calls, since the signal is acted on only inside one and
             // may be delivered late.
             for (int i = 0; i < 2000; ++i) {
                 usleep(1000);  // where valgrind delivers it
                 m.clockMs();
             }
         }, 128 + SIGTERM, "", ""},
        // Held for the program, which then has it act.
        {"SIGINT held, then acted on", [](sim::Machine& m) {
             m.holdSignals(nullptr);
             raise(SIGINT);
             // These calls must not end the run: the signal is held until releaseSignals hands its
             // number back, and actOnSignal then ends with 128 + 2 = 130.
             for (int i = 0; i < 200; ++i) {
                 usleep(1000);
                 m.clockMs();
             }
             int held = m.releaseSignals();
             EXPECT_EQ(held, SIGINT);
             m.actOnSignal(held);
         }, 128 + SIGINT, "", ""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case gets a fresh machine, because runToEnd expects one save per card and the power
        // cut counts writes from the start.
        auto machine = testMachine(kTwoCards);
        Ending ending = runToEnd(*machine, c.program);
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.stderrText, c.stderrText);
        ASSERT_FALSE(ending.trace.empty());
        // The closing brace is part of the match, so an expected status of 7 does not accept 70.
        EXPECT_NE(ending.trace.back().find("\"event\":\"exit\",\"status\":" + std::to_string(c.status) + "}"),
                  std::string::npos);
        if (!c.lastButOneEvent.empty()) {
            ASSERT_GE(ending.trace.size(), 2u);
            EXPECT_NE(ending.trace[ending.trace.size() - 2].find("\"event\":\"" + c.lastButOneEvent + "\""),
                      std::string::npos);
        }
    }
}

TEST(Ends, APowerCutLeavesThePartAsTheLastWriteLeftIt) {
    auto machine = testMachine(kTwoCards);
    testing::internal::CaptureStderr();
    EXPECT_THROW(
        {
            for (uint32_t i = 0; i < 10; ++i) testCard(*machine, 0).write(0, i, 1, 0xAA);
        },
        sim::ProgramExit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarnvel-sim: power cut\n");
    // The third write still counts and lands: offsets 0 to 2 hold AAh, and offset 3 keeps 00h.
    EXPECT_EQ(machine->busWrites(0), 3u);
    EXPECT_EQ(testCard(*machine, 0).read(0, 2, 1), 0xAAu);
    EXPECT_EQ(testCard(*machine, 0).read(0, 3, 1), 0x00u) << "nothing after the cut";
}

// The signal fault: the signal comes at the third bus write, which the
// part still takes; the run ends there unless the program holds it.
TEST(Ends, TheSignalFaultComesAtItsBusWrite) {
    const std::string card = R"(
[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
bar0 = 0xE0000000
[card.ati]
[card.fault]
signal = ["SIGHUP", 3]
)";
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        auto machine = testMachine(card);
        Ending ending = runToEnd(*machine, [held](sim::Machine& m) {
            if (held) m.holdSignals(nullptr);
            for (uint32_t i = 0; i < 10; ++i) testCard(m, 0).write(0, i, 1, 0xAA);
            // With the hold all ten writes go through and the run ends here; without it the third
            // write throws and this line is not reached.
            if (held) m.actOnSignal(m.releaseSignals());
        });
        EXPECT_EQ(ending.status, 128 + SIGHUP);
        EXPECT_EQ(machine->busWrites(0), held ? 10u : 3u);
        EXPECT_EQ(testCard(*machine, 0).read(0, 2, 1), 0xAAu);
        EXPECT_EQ(testCard(*machine, 0).read(0, 3, 1), held ? 0xAAu : 0x00u);
        ASSERT_GE(ending.trace.size(), 2u);
        EXPECT_NE(ending.trace[ending.trace.size() - 2].find(R"("event":"signal","signal":"SIGHUP")"),
                  std::string::npos);
    }
}

TEST(Ends, RestartNeedsTheResetVectorOrTheResetCommand) {
    auto machine = testMachine(kTwoCards);
    Registers video;
    video.eax = 0x0300;
    EXPECT_NO_THROW(machine->intCall(0x10, video)) << "the video BIOS vector at power-up";
    Registers other;
    other.eax = 0x0201;
    other.ebx = 0x10;
    other.ecx = 0xFFFF;
    // FFFF:0010 is linear 0x100000, one paragraph above the reset address 0xFFFF0, so only the
    // offset tells the two apart.
    other.edx = 0x0010;
    machine->intCall(0x31, other);
    EXPECT_NO_THROW(machine->intCall(0x10, video)) << "FFFF:0010 is not the reset vector";
    Registers get;
    get.eax = 0x0200;
    get.ebx = 0x10;
    // Reads the vector back to show that the set took effect; otherwise the quiet video call above
    // would prove nothing.
    machine->intCall(0x31, get);
    EXPECT_EQ(get.ecx & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(get.edx & 0xFFFF, 0x0010u);
    // None of these is the reset command FEh, though FFh differs from it in the lowest bit only.
    for (uint8_t command : {0x00, 0xAD, 0xFF, 0xD1}) EXPECT_NO_THROW(machine->out(0x64, 1, command));
    EXPECT_TRUE(machine->trace().lines().empty());
}

TEST(VideoBios, CharactersGoToTheConsoleAtTheCursorItKeeps) {
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    auto machine = testMachine(kTwoCards, "", console);
    auto call = [&](uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
        Registers regs;
        regs.eax = eax;
        regs.ebx = ebx;
        regs.ecx = ecx;
        regs.edx = edx;
        machine->intCall(0x10, regs);
        return regs;
    };
    call(0x0200, 0x0000, 0, 0x0503);  // row 5, column 3
    const char* text = "ERR";
    for (const char* c = text; *c; ++c) {
        // AL is the character, BL the attribute and CX the repeat count. The cast keeps a negative
        // char from spilling into AH.
        call(0x0900 | uint8_t(*c), 0x008C, 1, 0);
        Registers cursor = call(0x0300, 0, 0, 0);
        // Function 09h does not move the cursor, so the column in DL goes up by one while the row
        // in DH stays: 0x0503 becomes 0x0504.
        call(0x0200, 0, 0, (cursor.edx & 0xFF00) | ((cursor.edx & 0xFF) + 1));
    }
    call(0x0900 | 'x', 0x000C, 2, 0);
    Registers cursor = call(0x0300, 0, 0, 0);
    EXPECT_EQ(cursor.edx & 0xFFFF, 0x0506u) << "09h leaves the cursor where it is";
    Registers otherPage = call(0x0300, 0x0100, 0, 0);
    EXPECT_EQ(otherPage.edx & 0xFFFF, 0x0000u);

    std::fflush(console);
    std::rewind(console);
    char buffer[64] = {};
    size_t got = std::fread(buffer, 1, sizeof buffer - 1, console);
    std::fclose(console);
    EXPECT_EQ(std::string(buffer, got), "ERRxx") << "no colour codes when the console is not a terminal";
    const std::vector<std::string> lines = machine->trace().lines();
    // Three single characters and one call with count 2 make four events; the cursor calls leave
    // none. Attribute 140 below is 8Ch.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(R"("event":"video","char":"E","attr":140)"), std::string::npos);
    EXPECT_NE(lines[3].find(R"("char":"x","attr":12,"count":2)"), std::string::npos);
}

}  // namespace
