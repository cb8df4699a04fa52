// tarnvel-capture: the capture on the real PC. Like tarnvel, it needs to own
// the machine (port privilege, physical memory, all of configuration space)
// and a folder no other user can write; without them it refuses.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/capture_main.h"
#include "capture/capture_options.h"
#include "platform/linux/linux_platform.h"

namespace {

std::string refusal;

void explainRefusal() {
    std::fflush(stdout);
    std::fputs(linux_platform::refusalLine(refusal).c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // A console that went away never stops the capture, and a run killed
    // part-way keeps its transcript up to its last line.
    std::signal(SIGPIPE, SIG_IGN);
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // --help and --version answer before any check.
    const CaptureOptions options = readCaptureOptions(argc, argv, false);
    if (options.answered) return *options.answered;
    linux_platform::Settings settings;
    settings.programName = "tarnvel-capture";
    linux_platform::configure(settings);
    if (!linux_platform::checkOwnership(&refusal)) std::atexit(explainRefusal);
    // The capture sees its own words after the program name, as typed.
    argv[options.firstArgument - 1] = argv[0];
    int status = captureMain(argc - options.firstArgument + 1, argv + options.firstArgument - 1);
    std::fflush(nullptr);
    linux_platform::restoreConsole();
    return status;
}
