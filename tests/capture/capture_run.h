// Runs tarnvel-capture-sim in a scenario folder, as a user runs
// tarnvel-capture on the real PC, and compares what the program says on the
// original machine and on the captured one.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scenario.h"

namespace capture_test {

namespace fs = std::filesystem;

// The name of a parameterised case in the test list: its own `name`.
inline const auto testName = [](const auto& info) { return std::string(info.param.name); };

inline scenario::Result runCapture(const scenario::Directory& folder, const std::vector<std::string>& arguments) {
    std::string command = "cd " + scenario::shellQuote(folder.path().string()) + " && " +
                          scenario::shellQuote(TARNVEL_CAPTURE_SIM_PATH);
    for (const std::string& a : arguments) command += " " + scenario::shellQuote(a);
    command += " </dev/null >.capture-out 2>.capture-err";
    int raw = std::system(command.c_str());
    scenario::Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = folder.read(".capture-out");
    result.err = folder.read(".capture-err");
    fs::remove(folder / ".capture-out");
    fs::remove(folder / ".capture-err");
    return result;
}

// Runs tarnvel-sim in `folder` (a path inside a scenario directory).
inline scenario::Result runSimIn(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::string command = "cd " + scenario::shellQuote(folder.string()) + " && " + scenario::simulatorCommand();
    for (const std::string& a : arguments) command += " " + scenario::shellQuote(a);
    command += " </dev/null >.sim-out 2>.sim-err";
    int raw = std::system(command.c_str());
    scenario::Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = scenario::readFile(folder / ".sim-out");
    result.err = scenario::readFile(folder / ".sim-err");
    fs::remove(folder / ".sim-out");
    fs::remove(folder / ".sim-err");
    return result;
}

inline void copyExample(const scenario::Directory& folder, const std::string& example) {
    for (const auto& entry : fs::directory_iterator(fs::path(TARNVEL_SOURCE_DIR) / "examples" / example))
        fs::copy_file(entry.path(), folder / entry.path().filename().string());
}

}  // namespace capture_test
