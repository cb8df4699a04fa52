// The signals that end or stop a run from outside (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the terminal's stop, SIGTSTP): their names, as the program's
// lines and the simulator's machine file write them, and the end a process
// meets by one. Everything here is safe inside a signal handler.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// "SIGINT" for SIGINT, and so on; "signal" for one without a name here.
constexpr const char* signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGTSTP: return "SIGTSTP";
    case SIGKILL: return "SIGKILL";
    default: return "signal";
    }
}

// All of kRunSignals, to block them at once.
inline sigset_t runSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kRunSignals) sigaddset(&set, signal);
    return set;
}

// Ends the process by `signal` with its default action, so that its parent
// sees it ended by that signal (a shell shows 128 + its number); a signal
// whose default action does not end the process ends it with that status.
[[noreturn]] inline void endByDefaultAction(int signal) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // raise() ends the process before it returns, except under valgrind,
    // which delivers the signal at a later blocking call: a few are made.
    for (int i = 0; i < 100; ++i) usleep(10000);
    std::_Exit(128 + signal);
}
