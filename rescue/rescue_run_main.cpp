// tarnvel-rescue-run: how the rescue stick runs tarnvel and tarnvel-capture.
//   tarnvel-rescue-run run LOG NAME PROGRAM [ARG...]
//     one run, typed at the prompt, logged as "$ NAME ARG...";
//     ends with the program's status.
//   tarnvel-rescue-run file COMMANDS LOG TARNVEL CAPTURE [TERMINAL]
//     the command file, line by line, until a line fails; TERMINAL (the
//     serial line) sees the runs too. Ends with 0 when every line did its
//     job, 1 when one failed, 2 when the file cannot be read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rescue/command_file.h"
#include "rescue/pty_run.h"
#include "rescue/run_log.h"
#include "rescue/run_success.h"

namespace {

void say(const RelayEnds& ends, const std::string& text) {
    for (int fd : {ends.out, ends.extra}) {
        if (fd >= 0 && ::write(fd, text.data(), text.size()) < 0) {
            // a terminal that went away; the log still has it
        }
    }
}

int runOne(RunLog& log, const std::string& name, const std::vector<std::string>& argv) {
    std::vector<std::string> shown{name};
    shown.insert(shown.end(), argv.begin() + 1, argv.end());
    logCommand(log, shown);
    int status = runOnPseudoTerminal(argv, RelayEnds{}, log);
    logStatus(log, status);
    return status;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

int runFile(const std::string& commandsPath, RunLog& log, const std::string& tarnvel, const std::string& capture,
            const RelayEnds& ends) {
    std::ifstream in(commandsPath, std::ios::binary);
    if (!in) {
        say(ends, "rescue: cannot read " + commandsPath + ": " + std::strerror(errno) + "\r\n");
        return 2;
    }
    const std::string fileName = commandsPath.substr(commandsPath.rfind('/') + 1);
    for (const CommandLine& line : readCommandFile(in)) {
        std::vector<std::string> shown, argv;
        if (line.words[0] == "capture") {
            shown = {"tarnvel-capture"};
            argv = {capture};
            shown.insert(shown.end(), line.words.begin() + 1, line.words.end());
            argv.insert(argv.end(), line.words.begin() + 1, line.words.end());
        } else {
            shown = {"tarnvel"};
            argv = {tarnvel};
            shown.insert(shown.end(), line.words.begin(), line.words.end());
            argv.insert(argv.end(), line.words.begin(), line.words.end());
        }
        say(ends, "$ " + joined(shown) + "\r\n");
        logCommand(log, shown);
        int status = runOnPseudoTerminal(argv, ends, log);
        logStatus(log, status);
        if (!countsAsSuccess(line.words, status)) {
            std::string text = fileName + " line " + std::to_string(line.lineNumber) + " (" + joined(line.words) +
                               ") failed with status " + std::to_string(status) +
                               ": the lines after it are not run.";
            say(ends, "\r\n" + text + "\r\n");
            logLine(log, text);
            return 1;
        }
    }
    return 0;
}

void usage() {
    std::fprintf(stderr,
                 "usage: tarnvel-rescue-run run LOG NAME PROGRAM [ARG...]\n"
                 "       tarnvel-rescue-run file COMMANDS LOG TARNVEL CAPTURE [TERMINAL]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "run") {
        RunLog log = openRunLog(args[1]);
        int status = runOne(log, args[2], std::vector<std::string>(args.begin() + 3, args.end()));
        closeRunLog(log);
        return status;
    }
    if ((args.size() == 5 || args.size() == 6) && args[0] == "file") {
        RelayEnds ends;
        if (args.size() == 6) {
            ends.extra = ::open(args[5].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (ends.extra < 0)
                std::fprintf(stderr, "rescue: %s: %s; the runs are shown here only\n", args[5].c_str(),
                             std::strerror(errno));
        }
        RunLog log = openRunLog(args[2]);
        int status = runFile(args[1], log, args[3], args[4], ends);
        closeRunLog(log);
        return status;
    }
    usage();
    return 2;
}
