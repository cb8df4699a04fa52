// Runs tarnvel-sim directly (fork, chdir, exec; no shell), so a benchmark
// measures the run itself. Its console output is discarded, or written to
// `consoleFile` in the folder when one is named (to show why a run failed).
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

inline int runSimulator(const std::string& folder, std::vector<std::string> arguments,
                        const std::string& consoleFile = "") {
    arguments.insert(arguments.begin(), TARNVEL_SIM_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_RDWR);
        int console = consoleFile.empty() ? null : open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(console, 1);
        dup2(console, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
