// tarnvel-sim [--machine FILE] [--trace FILE] [--realtime] [--] [ARGUMENTS...]
// tarnvel-sim --serprog PORT --part NAME [--image FILE] [--idle SECONDS]
// The program on a simulated PC. Leading options beginning with "--" are the
// simulator's; "--" ends them; the rest is the program's command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "hw/platform.h"
#include "sim/devices/rom_image_file.h"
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

struct CommandLine {
    std::string machineFile = "machine.toml";
    bool traceGiven = false;
    sim::MachineOptions options;
    std::vector<std::string> programArguments;
};

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    int i = 1;
    auto value = [&](const std::string& option, const std::string& argument) {
        size_t equals = argument.find('=');
        if (equals != std::string::npos) return argument.substr(equals + 1);
        if (i + 1 >= argc) usageError(option + " needs a file name");
        return std::string(argv[++i]);
    };
    for (; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0) break;
        if (argument == "--") {
            ++i;
            break;
        }
        std::string option = argument.substr(0, argument.find('='));
        if (option == "--machine") line.machineFile = value(option, argument);
        else if (option == "--trace") {
            line.options.traceFile = value(option, argument);
            line.traceGiven = true;
        }
        else if (argument == "--realtime") line.options.realtime = true;
        else usageError("unknown option " + argument +
                        " (options: --machine FILE, --trace FILE, --realtime, --)");
    }
    line.programArguments.push_back("tarnvel");
    for (; i < argc; ++i) line.programArguments.push_back(argv[i]);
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
    CommandLine line = readCommandLine(argc, argv);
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
