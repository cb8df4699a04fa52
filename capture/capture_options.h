// The capture's own long options (--help, --version and, on the simulated
// PC, --machine FILE): the leading words that begin with "--", up to a "--"
// or the first other word. The rest is the capture's command line, FOLDER.
#pragma once
#include <optional>
#include <string>

struct CaptureOptions {
    std::string machineFile = "machine.toml";  // tarnvel-capture-sim only
    int firstArgument = 1;                     // argv index of the capture's own words
    std::optional<int> answered;               // --help or --version: the exit status
};

// `simulated`: the options of tarnvel-capture-sim rather than tarnvel-capture.
// A wrong option ends the process with status 2 and a line naming the help.
CaptureOptions readCaptureOptions(int argc, char** argv, bool simulated);
