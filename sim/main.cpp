// tarnvel-sim [--machine FILE] [--trace FILE] [--realtime] [--] [ARGUMENTS...]
// tarnvel-sim --serprog PORT --part NAME [--image FILE] [--idle SECONDS]
// The program on a simulated PC. Leading options beginning with "--" are the
// simulator's; "--" ends them; the rest is the program's command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hw/platform.h"
#include "sim/machine.h"
#include "sim/serprog/serprog_command_line.h"

namespace {

constexpr int kUsageStatus = 2;

[[noreturn]] void usageError(const std::string& problem) {
    std::fprintf(stderr, "tarnvel-sim: %s\n", problem.c_str());
    std::exit(kUsageStatus);
}

struct CommandLine {
    std::string machineFile = "machine.toml";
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
        else if (option == "--trace") line.options.traceFile = value(option, argument);
        else if (argument == "--realtime") line.options.realtime = true;
        else usageError("unknown option " + argument +
                        " (options: --machine FILE, --trace FILE, --realtime, --)");
    }
    line.programArguments.push_back("tarnvel");
    for (; i < argc; ++i) line.programArguments.push_back(argv[i]);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // The serprog programmer serves a flash part alone, without a machine.
    if (sim::serprog::isServerCommandLine(argc, argv))
        return sim::serprog::serverMain(argc, argv);
    CommandLine line = readCommandLine(argc, argv);
    std::unique_ptr<sim::Machine> machine;
    try {
        machine = sim::Machine::fromFile(line.machineFile, std::move(line.options));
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
