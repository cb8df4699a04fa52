// TARNVEL.TXT, the rescue stick's command file: one command line a line, as
// typed after `tarnvel`, or `capture FOLDER` for tarnvel-capture. Lines are
// split at blanks only: no shell, no quoting, no expansion, so a file name
// with `$` or `*` in it reaches the program unchanged.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct CommandLine {
    int lineNumber = 0;               // 1 for the file's first line
    std::vector<std::string> words;   // never empty
};

// Every line that is a command, in file order. A UTF-8 byte order mark at the
// start and a CR at a line's end (files written on DOS and Windows) are
// dropped; empty and blank lines and lines whose first non-blank character
// is `#` are skipped.
std::vector<CommandLine> readCommandFile(std::istream& in);
