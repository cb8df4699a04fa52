// The hold of the termination signals around a flash on the real PC: while
// it lasts a signal is only noted and announced; when it ends the signals
// have their former actions back, and a held one ends the run there with the
// console given back, as the signal would have ended it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "hw/signal_hold.h"
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

std::vector<int> announced;
void noteArrival(int signal) { announced.push_back(signal); }

void noteSignal(int) {}

// Raised, and given the time to land: valgrind delivers a raised signal at
// the next system call that can block.
void deliver(int signal) {
    size_t before = announced.size();
    raise(signal);
    for (int i = 0; i < 200 && announced.size() == before; ++i) usleep(1000);
}

class SignalHoldTest : public LinuxPlatformTest {
protected:
    void SetUp() override {
        LinuxPlatformTest::SetUp();
        announced.clear();
    }
    static void (*handlerOf(int signal))(int) {
        struct sigaction now;
        sigaction(signal, nullptr, &now);
        return now.sa_handler;
    }
};

TEST_F(SignalHoldTest, HeldSignalsAreAnnouncedKeptAndGivenBack) {
    struct sigaction own = {};
    own.sa_handler = noteSignal;
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGINT, &own, &before), 0);
    void (*hangUp)(int) = std::signal(SIGHUP, SIG_IGN);  // as under nohup

    platform::holdSignals(noteArrival);
    deliver(SIGQUIT);
    deliver(SIGTERM);
    deliver(SIGHUP);
    deliver(SIGTSTP);
    EXPECT_EQ(announced, (std::vector<int>{SIGQUIT, SIGTERM, SIGTSTP})) << "an ignored signal stays ignored";
    EXPECT_EQ(platform::releaseSignals(), SIGQUIT) << "the first that ends a run";

    EXPECT_EQ(handlerOf(SIGINT), noteSignal) << "the former action is back";
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    for (int signal : {SIGTERM, SIGQUIT, SIGTSTP}) EXPECT_EQ(handlerOf(signal), SIG_DFL) << signal;
    sigaction(SIGINT, &before, nullptr);
    std::signal(SIGHUP, hangUp);
}

TEST_F(SignalHoldTest, AStopAloneIsKeptAndNestedHoldsEndWithTheOutermost) {
    platform::holdSignals(noteArrival);
    platform::holdSignals(noteArrival);
    deliver(SIGTSTP);
    EXPECT_EQ(platform::releaseSignals(), 0) << "the inner hold's end is not the end of the flash";
    EXPECT_NE(handlerOf(SIGTSTP), SIG_DFL) << "still held";
    deliver(SIGINT);
    EXPECT_EQ(platform::releaseSignals(), SIGINT) << "a signal that ends the run before a stop";
    EXPECT_EQ(platform::releaseSignals(), 0) << "no hold left";
    EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
}

// The whole guard in a child: the lights the flash drove, the lines on
// stderr, and the end by the signal once the guard goes.
TEST_F(SignalHoldTest, TheGuardEndsTheRunByTheHeldSignalWithTheLightsGivenBack) {
    const fs::path err = folder.path() / "stderr", out = folder.path() / "stdout", lights = folder.path() / "leds";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!freopen(err.c_str(), "w", stderr) || !freopen(out.c_str(), "w", stdout)) _exit(95);
        int ledFile = open(lights.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        settings.setLeds = [ledFile](unsigned long value) { dprintf(ledFile, "%lu\n", value); };
        linux_platform::configure(settings);
        platform::writeByte(0x417, 0x20);  // Num Lock: the running light's first step
        platform::keyAvailable();
        {
            FlashSignalHold hold;
            raise(SIGHUP);  // the terminal went away
            for (int i = 0; i < 20; ++i) usleep(10000);
            std::printf("the flash goes on\n");
            hold.flashVerified();
        }
        _exit(99);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFSIGNALED(raw)) << "exited with " << WEXITSTATUS(raw);
    EXPECT_EQ(WTERMSIG(raw), SIGHUP);
    EXPECT_EQ(readFile(out), "the flash goes on\n");
    EXPECT_EQ(readFile(err), "tarnvel: SIGHUP held until the flash part is safe; do not switch off\n"
                             "tarnvel: SIGHUP received during the flash; the flash was verified\n");
    EXPECT_EQ(readFile(lights), "2\n255\n") << "Num Lock shown, then the LEDs given back to the keyboard";
}

}  // namespace
}  // namespace linux_test
