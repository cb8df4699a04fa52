// The names of the signals that end or stop a run, as the program's lines
// and the simulator's machine file write them. Safe inside a signal handler.
#pragma once
#include <csignal>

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
