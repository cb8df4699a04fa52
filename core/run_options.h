// The run's switches, set once from the command line and read everywhere.
#pragma once

struct RunOptions {
    bool debugTrace = false;      // "-d"
    bool overrideChecks = false;  // "-f"
    bool forcedFlash = false;     // command u after confirmation; NVIDIA option u
    bool useBoardFile = false;    // second argument "-bndn"
    bool writeResultFile = false; // "-ps"
    bool noWait = false;          // "-nw"
};

extern RunOptions runOptions;

// Diagnostic output: printed and flushed at once, only with "-d".
void tracePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
