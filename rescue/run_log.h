// TARNVEL.LOG: every run appended as "$ NAME ARGS", its console text and
// "[status N]", with CR LF line ends, since the stick is read on other
// systems too. Each entry is flushed to the stick when it ends, so pulling
// the stick or switching off right after a run keeps it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct RunLog {
    int fd = -1;              // -1: no log (it could not be opened)
    bool lineOpen = false;    // the last byte written was not a line end
    bool failed = false;      // a write failed; said once on stderr
    std::string path;
};

// Opens `path` for appending; on failure says so on stderr and the runs go
// on without a log.
RunLog openRunLog(const std::string& path);
void closeRunLog(RunLog& log);

// "$ tarnvel -s backup.rom" and its line end.
void logCommand(RunLog& log, const std::vector<std::string>& words);
// Console text as the terminal got it (the pseudo-terminal already turned
// line ends into CR LF).
void logConsole(RunLog& log, const char* data, std::size_t size);
// A line of the rescue system's own: ends the console text's open line first.
void logLine(RunLog& log, const std::string& text);
// "[status N]", then the entry goes to the stick.
void logStatus(RunLog& log, int status);
