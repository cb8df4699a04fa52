// Runs tarnvel-sim as a user would: in a fresh directory holding the files a
// test puts there, with keys on stdin; collects the console text, the exit
// status and the files the run left behind.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/byte_buffers.h"

namespace scenario {

namespace fs = std::filesystem;

struct Result {
    std::string out;  // stdout: the console text
    std::string err;  // stderr: the simulator's own lines
    int status = -1;
};

inline std::string readFile(const fs::path& path) {
    return testbytes::fileText(path);
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// How the simulator is started: TARNVEL_SIM_WRAPPER, when the environment
// sets it, is a command line put in front of it (scripts/memcheck.sh runs
// the simulator under valgrind this way). The test harness's own knob: the
// simulator and the program never read it.
inline std::string simulatorCommand() {
    std::string command = shellQuote(TARNVEL_SIM_PATH);
    const char* wrapper = std::getenv("TARNVEL_SIM_WRAPPER");
    if (wrapper != nullptr && *wrapper != '\0') command = std::string(wrapper) + " " + command;
    return command;
}

// A fresh, empty working directory, removed again when the test ends.
class Directory {
public:
    Directory() {
        std::string pattern = (fs::temp_directory_path() / "tarnvel-scenario-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        char* made = mkdtemp(buffer.data());
        path_ = made ? fs::path(made) : fs::path();
    }
    ~Directory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& bytes) const { writeFile(path_ / name, bytes); }
    std::string read(const std::string& name) const { return readFile(path_ / name); }
    bool exists(const std::string& name) const { return fs::exists(path_ / name); }

    // Runs tarnvel-sim here with these arguments (simulator options first if
    // any) and `keys` on stdin.
    Result run(const std::vector<std::string>& arguments, const std::string& keys = "") const {
        write(".keys", keys);
        // exec: a run that a signal ends is seen as such, with no line of the shell's.
        std::string command = "cd " + shellQuote(path_.string()) + " && exec " + simulatorCommand();
        for (const std::string& a : arguments) command += " " + shellQuote(a);
        command += " <.keys >.stdout 2>.stderr";
        int raw = std::system(command.c_str());
        Result result;
        // As a shell shows it: 128 + the signal that ended the run.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
        result.out = read(".stdout");
        result.err = read(".stderr");
        for (const char* scratch : {".keys", ".stdout", ".stderr"}) fs::remove(path_ / scratch);
        return result;
    }

private:
    fs::path path_;
};

// An image file as the simulator reads it into a part of `partSize` bytes:
// FFh past the end of a shorter file (a run that changed no part writes
// nothing back, so the file keeps the length it was given).
inline std::string asPart(std::string file, size_t partSize) {
    if (file.size() < partSize) file.resize(partSize, '\xFF');
    return file;
}

// The trace's events of one kind, as their lines, in order.
inline std::vector<std::string> traceEvents(const std::string& trace, const std::string& event) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        std::string line = trace.substr(start, end - start);
        if (line.find("\"event\":\"" + event + "\"") != std::string::npos) found.push_back(line);
        start = end + 1;
    }
    return found;
}

}  // namespace scenario
