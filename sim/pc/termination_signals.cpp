/*
 * Records signals that ask the run to end, and can hold them back, together with the terminal
 * stop, during a stretch of work. Catching and holding are each counted, so only the outermost
 * pair of calls installs and restores handlers. While holding is set, onSignal keeps signals aside
 * for releaseHeldSignals to return; otherwise the first ending signal goes to theEndingSignal.
 */
#include "sim/pc/termination_signals.h"

#include <cerrno>

#include "hw/run_signals.h"

namespace sim {

namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct sigaction formerEnding[4];
bool caughtEnding[4];
int catchers = 0;

struct sigaction formerStop;
bool caughtStop = false;
int holds = 0;

volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t keptEnd = 0;
volatile std::sig_atomic_t keptStop = 0;
void (*volatile announce)(int) = nullptr;

void onSignal(int signal) {
    // The handler may interrupt code that is about to look at errno after a failed call.
    int savedErrno = errno;
    if (holding) {
        if (signal == SIGTSTP) keptStop = 1;
        else if (keptEnd == 0) keptEnd = signal;
        if (announce != nullptr) announce(signal);
    } else if (theEndingSignal == 0 && signal != SIGTSTP) {
        theEndingSignal = signal;
    }
    errno = savedErrno;
}

// Installs the handler over anything but an ignored signal; true when it did.
bool install(int signal, struct sigaction& former) {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_mask = runSignalSet();
    // Interrupted calls go on; the keyboard's wait (a poll) returns to look.
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, &former) != 0) return false;
    if (former.sa_handler != SIG_IGN) return true;
    // A signal the process was started to ignore, as under nohup, stays ignored.
    sigaction(signal, &former, nullptr);
    return false;
}

}  // namespace

void catchTerminationSignals() {
    if (catchers++ > 0) return;
    theEndingSignal = 0;
    for (int i = 0; i < 4; ++i) caughtEnding[i] = install(kEnding[i], formerEnding[i]);
}

void releaseTerminationSignals() {
    if (catchers == 0 || --catchers > 0) return;
    for (int i = 0; i < 4; ++i)
        if (caughtEnding[i]) sigaction(kEnding[i], &formerEnding[i], nullptr);
    theEndingSignal = 0;
}

void sendSignalToSelf(int signal) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == onSignal) {
        // Calling the handler directly records the signal before this returns, even if it is
        // blocked.
        onSignal(signal);
        return;
    }
    raise(signal);
}

void holdTerminationSignals(void (*arrived)(int signal)) {
    if (holds++ > 0) return;
    keptEnd = 0;
    keptStop = 0;
    announce = arrived;
    // Set after the kept signals are cleared, so none that arrives is wiped, and before SIGTSTP is
    // caught, since onSignal drops a stop while not holding.
    holding = 1;
    caughtStop = install(SIGTSTP, formerStop);
}

int releaseHeldSignals() {
    if (holds == 0 || --holds > 0) return 0;
    sigset_t all = runSignalSet(), before;
    // Blocked so that no signal slips in between ending the hold and reading what was kept; one
    // arriving now is delivered when the old mask returns.
    sigprocmask(SIG_BLOCK, &all, &before);
    holding = 0;
    if (caughtStop) sigaction(SIGTSTP, &formerStop, nullptr);
    caughtStop = false;
    // An ending signal outranks a stop: with SIGTERM and SIGTSTP both kept, SIGTERM is returned.
    int signal = keptEnd != 0 ? int(keptEnd) : keptStop ? SIGTSTP : 0;
    keptEnd = 0;
    keptStop = 0;
    announce = nullptr;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return signal;
}

}  // namespace sim
