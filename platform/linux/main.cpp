// tarnvel: the program on the real PC. Ownership of the machine is decided
// once, before the program starts; without it the program refuses to run.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hw/platform.h"
#include "platform/linux/linux_platform.h"

namespace {

constexpr int kUsageStatus = 2;

const char kHelp[] =
    "Usage: tarnvel [SWITCHES] COMMAND [ARGUMENTS]\n"
        "       tarnvel --inspect FILE\n"
    "       tarnvel --help | --version\n"
    "\n"
    "Reads, checks and re-programs the VGA BIOS flash ROM of the first ATI or\n"
    "NVIDIA display card on an AGP or PCI Express slot. It needs root (run it\n"
    "with sudo) and a current folder only root can write; that folder holds\n"
    "vevederu.cfg (ATI cards), BNDN.INI and the BIOS files.\n"
    "\n"
    "ATI cards (a command begins with - or /):\n"
    "  -p FILE [r]       flash FILE into adapter 0, then compare and check it;\n"
    "                    r: restart the machine after a successful flash\n"
    "  -u FILE [r]       as -p after a confirmation, without the board-variant test\n"
    "  -pm N FILE [r]    flash adapter N; -pm -bndn FILE: the board BNDN.INI names\n"
    "  -pi FILE [r]      flash a ROM wired with inverted lines\n"
    "  -s FILE [KB]      save the ROM (or its first KB kilobytes) to FILE\n"
    "  -i                list the ATI adapters and their flash parts\n"
    "  -v                show the model name and BIOS version\n"
    "  -c                show the ROM checksum\n"
    "  -nl               list the error identifiers\n"
    "  switches, anywhere on the line: -f (go past the refusals that may be\n"
    "  overridden), -d (trace), -ps (write errorid.tmp), -nw (no wait for a\n"
    "  key after a failure)\n"
    "\n"
    "NVIDIA cards (in any order; they run as v, s, c, then the flash):\n"
    "  -p FILE           flash FILE, compare it, show the new version and CRC-32\n"
    "  -u FILE           as -p without the board-variant test\n"
    "  -s FILE           save the ROM to FILE\n"
    "  -v                show the model name and BIOS version\n"
    "  -c                show the ROM checksum\n"
    "\n"
    "Without root or hardware:\n"
    "  --inspect FILE    show a BIOS image, or each image of a $KT0 container, as\n"
    "                    the flash checks, -v and -c would see it on a card\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Exit status: 0 success; 1 refused or failed; 2 the ROM already holds the\n"
    "image; 3 the card could not be set up. --inspect: 0 an image or container\n"
    "(whatever its checks say), 1 a file of neither kind or unreadable, 2 a\n"
    "wrong command line.\n"
    "Rehearse a flash first on a twin of the card: see tarnvel-capture.\n";

[[noreturn]] void tryHelp() {
    std::fprintf(stderr, "Try 'tarnvel --help' for more information.\n");
    std::exit(kUsageStatus);
}

// The long options of the Linux program, answered without rights or
// hardware. They are taken only in first place: any other command line,
// including one with a "--" word later on, is the program's own, as on DOS.
bool isOwnCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    for (const char* name : {"--help", "--version", "--inspect"}) {
        const size_t length = std::strlen(name);
        if (std::strncmp(argv[1], name, length) == 0 && (argv[1][length] == '\0' || argv[1][length] == '='))
            return true;
    }
    return false;
}

int answerOwnCommandLine(int argc, char** argv) {
    enum { kHelpOption = 1, kVersion, kInspect };
    static const option kOptions[] = {
        {"inspect", required_argument, nullptr, kInspect},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<char*> words(argv, argv + argc);
    std::string name = "tarnvel";
    words[0] = name.data();
    bool help = false, version = false;
    const char* inspect = nullptr;
    optind = 1;
    for (int option; (option = getopt_long(argc, words.data(), "+", kOptions, nullptr)) != -1;) {
        if (option == kHelpOption) help = true;
        else if (option == kVersion) version = true;
        else if (option == kInspect) inspect = optarg;
        else tryHelp();
    }
    if (optind < argc) {
        std::fprintf(stderr, "tarnvel: unexpected argument '%s'\n", words[optind]);
        tryHelp();
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version) {
        std::printf("tarnvel %s\n", TARNVEL_VERSION);
        return 0;
    }
    return inspectBiosFile("tarnvel", inspect);
}

std::string refusal;

// After the program's own refusal line, the reason in Linux terms.
void explainRefusal() {
    std::fflush(stdout);
    std::fputs(linux_platform::refusalLine(refusal).c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // A console that went away (a closed pipe) never stops the work on a
    // part, and a run killed part-way keeps its transcript up to its last line.
    std::signal(SIGPIPE, SIG_IGN);
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (isOwnCommandLine(argc, argv)) return answerOwnCommandLine(argc, argv);
    if (!linux_platform::checkOwnership(&refusal)) std::atexit(explainRefusal);
    int status = tarnvelMain(argc, argv);
    std::fflush(nullptr);
    linux_platform::restoreConsole();
    return status;
}
