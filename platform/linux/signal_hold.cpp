// The hold of the termination signals during a flash (hw/platform.h): while
// it lasts, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP are caught by a
// handler that only notes them; their former actions (the default, or the
// terminal's restorers) come back when it ends.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "hw/platform.h"
#include "hw/run_signals.h"
#include "platform/linux/linux_platform.h"

namespace {

constexpr size_t kCount = sizeof kRunSignals / sizeof kRunSignals[0];

struct sigaction former[kCount];
bool caught[kCount];
int depth = 0;

volatile std::sig_atomic_t keptEnd = 0;   // the first signal that ends a run
volatile std::sig_atomic_t keptStop = 0;  // a SIGTSTP came
void (*volatile announce)(int) = nullptr;

void onHeldSignal(int signal) {
    int savedErrno = errno;
    if (signal == SIGTSTP) keptStop = 1;
    else if (keptEnd == 0) keptEnd = signal;
    if (announce != nullptr) announce(signal);
    errno = savedErrno;
}

}  // namespace

namespace platform {

void holdSignals(void (*arrived)(int signal)) {
    if (depth++ > 0) return;
    keptEnd = 0;
    keptStop = 0;
    announce = arrived;
    struct sigaction action = {};
    action.sa_handler = onHeldSignal;
    // One handler at a time; interrupted system calls go on.
    action.sa_mask = runSignalSet();
    action.sa_flags = SA_RESTART;
    // Blocked meanwhile: a signal ignored before is never caught in between.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &action.sa_mask, &before);
    for (size_t i = 0; i < kCount; ++i) {
        caught[i] = sigaction(kRunSignals[i], &action, &former[i]) == 0;
        // Ignored before (nohup, a background job): ignored still.
        if (caught[i] && former[i].sa_handler == SIG_IGN) {
            sigaction(kRunSignals[i], &former[i], nullptr);
            caught[i] = false;
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int releaseSignals() {
    if (depth == 0 || --depth > 0) return 0;
    // Blocked while the former actions go back, so that none falls between
    // the hold and the action it had.
    sigset_t held = runSignalSet(), before;
    sigprocmask(SIG_BLOCK, &held, &before);
    for (size_t i = 0; i < kCount; ++i)
        if (caught[i]) sigaction(kRunSignals[i], &former[i], nullptr);
    int signal = keptEnd != 0 ? int(keptEnd) : keptStop ? SIGTSTP : 0;
    keptEnd = 0;
    keptStop = 0;
    announce = nullptr;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return signal;
}

void actOnSignal(int signal) {
    std::fflush(nullptr);
    if (signal == SIGTSTP) {
        // Its former action: the terminal's own restorer around the stop, or
        // the plain stop.
        raise(SIGTSTP);
        return;
    }
    linux_platform::restoreConsole();
    endByDefaultAction(signal);
}

}  // namespace platform
