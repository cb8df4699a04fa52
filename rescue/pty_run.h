// Runs a program on a pseudo-terminal of its own, so that it keeps its
// terminal behaviour (raw keys, Ctrl-C, the coloured error line) while its
// console text is copied to a log. Keys from our terminal go to the
// program; its output goes to our terminal and to the log.
#pragma once

#include <string>
#include <vector>

#include "rescue/run_log.h"

struct RelayEnds {
    int in = 0;       // keys: our terminal (or whatever stdin is)
    int out = 1;      // console text
    int extra = -1;   // a second terminal (the serial line) that sees the
                      // same text and may type too; -1: none
};

// `argv[0]` is the program's path. Returns its exit status, 128 + the signal
// that ended it, or 127 when it could not be started (said on the console).
int runOnPseudoTerminal(const std::vector<std::string>& argv, const RelayEnds& ends, RunLog& log);
