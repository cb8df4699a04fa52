#include "capture/capture_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kUsageStatus = 2;

const char kHelp[] =
    "Usage: %1$s%2$s FOLDER\n"
    "       %1$s --help | --version\n"
    "\n"
    "Writes the display cards of %3$s\n"
    "into the new FOLDER as a machine for tarnvel-sim: FOLDER/machine.toml,\n"
    "each card's ROM as an image file, and vevederu.cfg and BNDN.INI from the\n"
    "current folder. The cards are only read.%4$s\n"
    "Rehearse a flash on the twin before the real one:\n"
    "  cd FOLDER && tarnvel-sim -p NEW.ROM\n"
    "\n"
    "%5$s"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "Exit status: 0 written; 1 refused or not written; 2 a wrong option.\n";

}  // namespace

CaptureOptions readCaptureOptions(int argc, char** argv, bool simulated) {
    const char* name = simulated ? "tarnvel-capture-sim" : "tarnvel-capture";
    enum { kMachine = 1, kHelpOption, kVersion };
    static const option kSimulatedOptions[] = {
        {"machine", required_argument, nullptr, kMachine},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    const option* options = simulated ? kSimulatedOptions : kSimulatedOptions + 1;
    CaptureOptions result;
    // getopt_long's messages begin with argv[0]: the program's name, not its path.
    std::vector<char*> words(argv, argv + argc);
    std::string shownName = name;
    words[0] = shownName.data();
    bool help = false, version = false;
    optind = 1;
    while (optind < argc && std::strncmp(words[optind], "--", 2) == 0) {
        if (std::strcmp(words[optind], "--") == 0) {
            ++optind;
            break;
        }
        switch (getopt_long(argc, words.data(), "+", options, nullptr)) {
        case kMachine: result.machineFile = optarg; break;
        case kHelpOption: help = true; break;
        case kVersion: version = true; break;
        default:
            std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
            std::exit(kUsageStatus);
        }
    }
    result.firstArgument = optind;
    if (help) {
        std::printf(kHelp, name, simulated ? " [--machine FILE] [--]" : "",
                    simulated ? "the simulated PC of a machine file" : "this PC",
                    simulated ? "" : " It needs root, like tarnvel.",
                    simulated ? "  --machine FILE   the machine to capture (default machine.toml)\n" : "");
        result.answered = 0;
    } else if (version) {
        std::printf("%s %s\n", name, TARNVEL_VERSION);
        result.answered = 0;
    }
    return result;
}
