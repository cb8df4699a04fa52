// tarnvel-capture-sim [--machine FILE] [--] FOLDER
// tarnvel-capture-sim --help | --version
// The capture on a simulated PC, for tests and demonstrations: it captures
// the machine of machine.toml as it would a real one.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_main.h"
#include "capture/capture_options.h"
#include "sim/machine.h"
#include "sim/machine_lock.h"

namespace {

// Exit status for a bad option or a machine file that cannot be loaded.
constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
    // A console that went away never stops the capture, and a run killed
    // part-way keeps its transcript up to its last line.
    std::signal(SIGPIPE, SIG_IGN);
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const CaptureOptions options = readCaptureOptions(argc, argv, true);
    if (options.answered) return *options.answered;
    const std::string& machineFile = options.machineFile;
    std::vector<std::string> arguments = {"tarnvel-capture"};
    for (int i = options.firstArgument; i < argc; ++i) arguments.push_back(argv[i]);

    if (!sim::lockMachineFile(machineFile)) {
        std::fprintf(stderr, "tarnvel-capture-sim: %s is in use by another run\n", machineFile.c_str());
        return kUsageStatus;
    }
    std::unique_ptr<sim::Machine> machine;
    try {
        machine = sim::Machine::fromFile(machineFile);
    } catch (const sim::MachineFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kUsageStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnvel-capture-sim: %s\n", error.what());
        return kUsageStatus;
    }
    sim::setCurrentMachine(machine.get());
    std::vector<char*> argvCopy;
    for (std::string& argument : arguments) argvCopy.push_back(argument.data());
    argvCopy.push_back(nullptr);
    int status = 0;
    try {
        status = captureMain(static_cast<int>(arguments.size()), argvCopy.data());
    } catch (const std::exception& error) {
        machine->fault(std::string("tarnvel-capture-sim: the capture ended by an exception: ") + error.what());
    }
    machine->exitProgram(status);
}
