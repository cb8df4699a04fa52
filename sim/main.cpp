// tarnvel-sim [--machine FILE] [--trace FILE] [--realtime] [--] [ARGUMENTS...]
// tarnvel-sim --inspect FILE | --help | --version
// tarnvel-sim --serprog PORT --part NAME [--image FILE] [--idle SECONDS]
// The program on a simulated PC. Leading options beginning with "--" are the
// simulator's; "--" ends them; the rest is the program's command line.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "hw/platform.h"
#include "sim/chips/rom_image_file.h"
#include "sim/machine.h"
#include "sim/machine_file.h"
#include "sim/machine_lock.h"
#include "sim/serprog/serprog_command_line.h"

namespace {

constexpr int kUsageStatus = 2;

[[noreturn]] void usageError(const std::string& problem) {
    std::fprintf(stderr, "tarnvel-sim: %s\n", problem.c_str());
    std::exit(kUsageStatus);
}

const char kHelp[] =
    "Usage: tarnvel-sim [--machine FILE] [--trace FILE] [--realtime] [--] [ARGUMENTS...]\n"
    "       tarnvel-sim --inspect FILE\n"
    "       tarnvel-sim --serprog PORT --part NAME [--image FILE] [--idle SECONDS]\n"
    "\n"
    "Runs tarnvel on a simulated PC described by a machine file. The leading\n"
    "words that begin with \"--\" are the simulator's own; \"--\" or the first\n"
    "other word ends them, and the rest is tarnvel's command line, as typed at\n"
    "the DOS prompt (for example: tarnvel-sim -p BIOS.ROM, tarnvel-sim /v).\n"
    "A card's ROM contents are written back to its image file after a run that\n"
    "changed them; the read commands write nothing, so they run in a folder you\n"
    "cannot write (copy the folder before a flash).\n"
    "\n"
    "  --machine FILE   the machine to simulate (default machine.toml)\n"
    "  --trace FILE     write the machine's events as JSON Lines to FILE\n"
    "  --realtime       let waits take real time\n"
    "  --inspect FILE   show a BIOS image or $KT0 container as the flash checks,\n"
    "                   -v and -c would see it on a card; no machine is read\n"
    "  --serprog PORT   serve a flash part to flashrom over TCP (see the README)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "tarnvel's commands: -p FILE (flash), -s FILE (save), -v (model and version),\n"
    "-c (checksum), -i (ATI adapters); tarnvel --help lists them all.\n"
    "Exit status: the program's own; 2 for a wrong simulator command line or\n"
    "machine file; 123 when a changed ROM could not be written back.\n";

[[noreturn]] void tryHelp() {
    std::fprintf(stderr, "Try 'tarnvel-sim --help' for more information.\n");
    std::exit(kUsageStatus);
}

struct CommandLine {
    std::string machineFile = "machine.toml";
    bool traceGiven = false;
    sim::MachineOptions options;
    std::vector<std::string> programArguments;
    // --help, --version and --inspect answer at once, with no machine.
    bool help = false, version = false;
    const char* inspect = nullptr;
};

// The simulator's options are long ones only: a word with one dash (-d, -p)
// is already the program's, so getopt_long only ever sees the leading words
// that begin with "--", with the values they take.
CommandLine readCommandLine(int argc, char** argv) {
    enum { kMachine = 1, kTrace, kRealtime, kInspect, kHelpOption, kVersion };
    static const option kOptions[] = {
        {"machine", required_argument, nullptr, kMachine},
        {"trace", required_argument, nullptr, kTrace},
        {"realtime", no_argument, nullptr, kRealtime},
        {"inspect", required_argument, nullptr, kInspect},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine line;
    // getopt_long's messages begin with argv[0]: the program's name, not its path.
    std::vector<char*> words(argv, argv + argc);
    std::string name = "tarnvel-sim";
    words[0] = name.data();
    optind = 1;
    while (optind < argc && std::strncmp(words[optind], "--", 2) == 0) {
        if (std::strcmp(words[optind], "--") == 0) {
            ++optind;
            break;
        }
        switch (getopt_long(argc, words.data(), "+", kOptions, nullptr)) {
        case kMachine: line.machineFile = optarg; break;
        case kTrace:
            line.options.traceFile = optarg;
            line.traceGiven = true;
            break;
        case kRealtime: line.options.realtime = true; break;
        case kInspect: line.inspect = optarg; break;
        case kHelpOption: line.help = true; break;
        case kVersion: line.version = true; break;
        default: tryHelp();
        }
    }
    line.programArguments.push_back("tarnvel");
    for (int i = optind; i < argc; ++i) line.programArguments.push_back(argv[i]);
    return line;
}

// A trace asked for must be written, and never over a card's image (the
// write-back and the trace would overwrite each other). A file or a device
// that takes no bytes (a full disk, /dev/full) is found by appending a line
// end, which a file then loses again; a terminal or a FIFO is left unprobed,
// as its reader would see the byte.
void checkTraceFile(const CommandLine& line, const sim::MachineDescription& machine) {
    namespace fs = std::filesystem;
    if (!line.traceGiven) return;
    const fs::path& trace = line.options.traceFile;
    if (trace.empty()) usageError("--trace needs a file name");
    for (const sim::CardDescription& card : machine.cards) {
        const fs::path& image = card.kind == sim::ChipKind::Nv ? card.nv.flash.image : card.ati.flash.image;
        if (!image.empty() && sim::sameImageFile(trace, image))
            usageError("the trace file " + trace.string() + " is the image of the card at " + card.at.text());
    }
    std::error_code error;
    bool existed = fs::exists(trace, error);
    uintmax_t oldSize = existed && fs::is_regular_file(trace, error) ? fs::file_size(trace, error) : 0;
    std::FILE* file = std::fopen(trace.string().c_str(), "a");
    if (file == nullptr)
        usageError("cannot write the trace file " + trace.string() + ": " + std::strerror(errno));
    bool regular = fs::is_regular_file(trace, error);
    bool probed = regular || (fs::is_character_file(trace, error) && !isatty(fileno(file)));
    bool failed = probed && (std::fputc('\n', file) == EOF || std::fflush(file) != 0);
    int writeError = errno;
    std::fclose(file);
    if (regular) {
        if (existed) fs::resize_file(trace, oldSize, error);
        else if (failed) fs::remove(trace, error);
    }
    if (failed) usageError("cannot write the trace file " + trace.string() + ": " + std::strerror(writeError));
}

}  // namespace

int main(int argc, char** argv) {
    // The serprog programmer serves a flash part alone, without a machine.
    if (sim::serprog::isServerCommandLine(argc, argv))
        return sim::serprog::serverMain(argc, argv);
    // A console that went away (a closed pipe) never stops the work on a
    // part, and a run killed part-way keeps its transcript up to its last line.
    std::signal(SIGPIPE, SIG_IGN);
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    CommandLine line = readCommandLine(argc, argv);
    if (line.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("tarnvel-sim %s\n", TARNVEL_VERSION);
        return 0;
    }
    if (line.inspect) {
        if (line.programArguments.size() > 1) {
            std::fprintf(stderr, "tarnvel-sim: --inspect takes no program arguments\n");
            tryHelp();
        }
        return inspectBiosFile("tarnvel-sim", line.inspect);
    }
    if (!sim::lockMachineFile(line.machineFile))
        usageError(line.machineFile + " is in use by another run");
    std::unique_ptr<sim::Machine> machine;
    try {
        sim::MachineDescription description = sim::loadMachineFile(line.machineFile);
        checkTraceFile(line, description);
        machine = std::make_unique<sim::Machine>(description, std::move(line.options));
    } catch (const sim::MachineFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kUsageStatus;
    } catch (const std::exception& error) {
        usageError(error.what());
    }
    sim::setCurrentMachine(machine.get());

    std::vector<char*> programArgv;
    for (std::string& argument : line.programArguments) programArgv.push_back(argument.data());
    programArgv.push_back(nullptr);
    int status;
    try {
        status = tarnvelMain(static_cast<int>(line.programArguments.size()), programArgv.data());
    } catch (const std::exception& error) {
        machine->fault(std::string("tarnvel-sim: the program ended by an exception: ") + error.what());
    }
    machine->exitProgram(status);
}
