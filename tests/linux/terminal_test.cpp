// The console on a pseudo-terminal: the video BIOS writes as ANSI colour,
// keys in raw mode, the terminal given back on every way out, and the lock
// bits of byte 417h on the LEDs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "hw/signal_hold.h"
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

class TerminalTest : public LinuxPlatformTest {
protected:
    void SetUp() override {
        LinuxPlatformTest::SetUp();
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        useTerminal(slave);
    }
    void TearDown() override {
        linux_platform::configure({});
        close(master);
        close(slave);
    }
    void useTerminal(int fd) {
        settings.keyboardFd = fd;
        settings.videoFd = fd;
        linux_platform::configure(settings);
    }
    // What the program wrote to the terminal so far.
    std::string screen() {
        std::string text;
        pollfd ready = {master, POLLIN, 0};
        while (poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN)) {
            char buffer[256];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, size_t(got));
        }
        return text;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    bool waitForKey() {
        for (int i = 0; i < 100; ++i) {
            if (platform::keyAvailable()) return true;
            usleep(2000);
        }
        return false;
    }
    termios current() {
        termios now;
        tcgetattr(slave, &now);
        return now;
    }
    bool sameModes(const termios& a, const termios& b) {
        return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN];
    }

    int master = -1, slave = -1;
    termios original;
};

// The program's error-line step: write with attribute, read the cursor, set
// it one column on.
void putChar(char c, uint8_t attribute) {
    platform::Registers write;
    write.eax = 0x0900 | uint8_t(c);
    write.ebx = attribute;
    write.ecx = 1;
    platform::intCall(0x10, write);
    platform::Registers cursor;
    cursor.eax = 0x0300;
    platform::intCall(0x10, cursor);
    platform::Registers move;
    move.eax = 0x0200;
    move.edx = (cursor.edx & 0xFF00) | uint8_t((cursor.edx & 0xFF) + 1);
    platform::intCall(0x10, move);
}

void putErrorLine() {
    const std::string line = "ERROR 0FL01";
    for (size_t i = 0; i < line.size(); ++i) putChar(line[i], i < 5 ? 0x8C : 0x0C);
}

TEST_F(TerminalTest, ErrorLineIsBlinkingLightRedThenLightRed) {
    putErrorLine();
    std::string expected;
    for (char c : std::string("ERROR")) expected += std::string("\x1b[5;91m") + c + "\x1b[0m";
    for (char c : std::string(" 0FL01")) expected += std::string("\x1b[91m") + c + "\x1b[0m";
    EXPECT_EQ(screen(), expected);
}

struct ColourCase {
    uint8_t attribute;
    const char* sgr;
};
const ColourCase kColourCases[] = {
    {0x07, "\x1b[37m"},       // light grey on black
    {0x0C, "\x1b[91m"},
    {0x8C, "\x1b[5;91m"},
    {0x1F, "\x1b[97;44m"},    // bright white on blue
    {0x4E, "\x1b[93;41m"},    // yellow on red
    {0x02, "\x1b[32m"},
};

TEST_F(TerminalTest, AttributesBecomeAnsiColours) {
    for (const ColourCase& c : kColourCases) {
        putChar('x', c.attribute);
        EXPECT_EQ(screen(), std::string(c.sgr) + "x\x1b[0m") << std::hex << int(c.attribute);
    }
}

TEST_F(TerminalTest, PlainOutputWhenNotATerminal) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    settings.videoFd = pipeEnds[1];
    linux_platform::configure(settings);
    putErrorLine();
    // Written twice without a cursor move: the BIOS writes the same cell.
    platform::Registers again;
    again.eax = 0x0900 | '!';
    again.ebx = 0x0C;
    again.ecx = 1;
    platform::intCall(0x10, again);
    platform::intCall(0x10, again);
    close(pipeEnds[1]);
    char buffer[64];
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    EXPECT_EQ(std::string(buffer, size_t(got < 0 ? 0 : got)), "ERROR 0FL01!\b!");
}

TEST_F(TerminalTest, CursorFunctionsKeepTheBiosCursor) {
    platform::Registers set;
    set.eax = 0x0200;
    set.edx = 0x0507;
    platform::intCall(0x10, set);
    platform::Registers read;
    read.eax = 0x0300;
    read.edx = 0xFFFF0000;
    platform::intCall(0x10, read);
    EXPECT_EQ(read.edx, 0xFFFF0507u);

    // Moving the cursor back makes the next write land on the earlier cell.
    putChar('a', 0x07);
    set.edx = 0x0507;
    platform::intCall(0x10, set);
    putChar('b', 0x07);
    EXPECT_EQ(screen(), "\x1b[7C\x1b[37ma\x1b[0m\x1b[1D\x1b[37mb\x1b[0m");
}

TEST_F(TerminalTest, FirstKeyboardCallEntersRawModeAndRestoreEndsIt) {
    EXPECT_TRUE(current().c_lflag & ICANON);
    EXPECT_FALSE(platform::keyAvailable());
    termios raw = current();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    linux_platform::restoreConsole();
    EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(TerminalTest, KeysAreReadOneAtATimeWithoutEcho) {
    ASSERT_FALSE(platform::keyAvailable());
    type("y\r1");
    ASSERT_TRUE(waitForKey());
    EXPECT_EQ(platform::readKey(), 'y');
    EXPECT_EQ(platform::readKey(), '\r');  // Enter as the BIOS gives it
    EXPECT_TRUE(platform::keyAvailable());
    EXPECT_EQ(platform::readKey(), '1');
    EXPECT_FALSE(platform::keyAvailable());
    EXPECT_EQ(screen(), "");  // nothing echoed
}

// Runs `body` in a child on the same terminal; returns its wait status.
template <typename Body>
int inChild(Body body) {
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(TerminalTest, ExitProgramRestoresTheTerminal) {
    int status = inChild([] {
        platform::keyAvailable();
        platform::exitProgram(7);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(TerminalTest, NormalEndRestoresTheTerminal) {
    int status = inChild([] {
        platform::keyAvailable();
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(TerminalTest, FatalSignalRestoresTheTerminal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int status = inChild([signal] {
            platform::keyAvailable();
            raise(signal);
            // A signal left pending is delivered on the next system call
            // that can block, not on the way out through _exit(); valgrind
            // may leave it pending that long. Waiting here lets it land
            // whatever the timing; a handler that never ends the process
            // still fails after the wait.
            for (int i = 0; i < 50; ++i) usleep(100000);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(sameModes(current(), original)) << signal;
    }
}

// A signal held during a flash ends the run once the flash is over, with the
// terminal as the user had it.
TEST_F(TerminalTest, ASignalHeldDuringAFlashRestoresTheTerminalAtItsEnd) {
    int status = inChild([] {
        platform::keyAvailable();  // raw mode, and its restorers
        {
            FlashSignalHold hold;
            raise(SIGINT);
            for (int i = 0; i < 20; ++i) usleep(10000);  // valgrind delivers it at a blocking call
        }
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(sameModes(current(), original));
}

// Ctrl-Z: the shell gets a sane terminal while the program is stopped, and
// the program gets raw mode back when it continues.
TEST_F(TerminalTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    int terminal = slave;
    pid_t child = fork();
    if (child == 0) {
        // A group of its own, with its parent outside: not orphaned, so the
        // stop signal does stop it.
        setpgid(0, 0);
        platform::keyAvailable();
        raise(SIGTSTP);
        termios now;
        tcgetattr(terminal, &now);
        _exit(now.c_lflag & ICANON ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(sameModes(current(), original));
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode not taken again after SIGCONT";
}

TEST_F(TerminalTest, EndedKeyInputEndsTheRun) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "1", 1), 1);
    close(pipeEnds[1]);
    settings.keyboardFd = pipeEnds[0];
    linux_platform::configure(settings);
    int status = inChild([] {
        if (platform::readKey() != '1') _exit(98);
        platform::readKey();
    });
    close(pipeEnds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124);
}

// Bit 4 Scroll, 5 Num, 6 Caps of byte 417h; KDSETLED bit 0 Scroll, 1 Num, 2 Caps.
TEST_F(TerminalTest, LockBitsShowOnTheLedsAtEachPoll) {
    platform::keyAvailable();
    EXPECT_TRUE(leds.empty()) << "the LEDs stay the keyboard's until the byte changes";
    // The running light: Num, Caps, Scroll, Caps, over the byte's other bits.
    for (uint8_t lock : {0x20, 0x40, 0x10, 0x40}) {
        platform::writeByte(0x417, 0x0F | lock);
        platform::keyAvailable();
    }
    platform::keyAvailable();  // unchanged: nothing new
    platform::writeByte(0x417, 0x0F);
    platform::keyAvailable();
    EXPECT_EQ(leds, (std::vector<unsigned long>{2, 4, 1, 4, 0}));
    linux_platform::restoreConsole();
    EXPECT_EQ(leds.back(), 0xFFul);  // given back to the keyboard
}

TEST_F(TerminalTest, LedsAreNotTouchedWhenTheProgramLeavesTheByte) {
    type("k");
    ASSERT_TRUE(waitForKey());
    platform::readKey();
    linux_platform::restoreConsole();
    EXPECT_TRUE(leds.empty());
}

}  // namespace
}  // namespace linux_test
