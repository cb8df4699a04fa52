// A tarnvel-sim run that stays at its first prompt for as long as a test
// wants: started in a folder with its keys from a pipe this side holds, its
// console in files there (".first-out", ".first-err").
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"

namespace scenario {

class WaitingRun {
public:
    WaitingRun(const Directory& folder, const std::vector<std::string>& arguments) : folder_(folder) {
        int keys[2];
        if (pipe(keys) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own, whose parent (this side) is outside it: a
            // stop is never discarded as in an orphaned group.
            setpgid(0, 0);
            dup2(keys[0], STDIN_FILENO);
            close(keys[0]);
            close(keys[1]);
            if (chdir(folder.path().c_str()) != 0) _exit(96);
            if (!freopen(".first-out", "w", stdout) || !freopen(".first-err", "w", stderr)) _exit(95);
            std::vector<char*> argv = {const_cast<char*>(TARNVEL_SIM_PATH)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TARNVEL_SIM_PATH, argv.data());
            _exit(94);
        }
        close(keys[0]);
        keys_ = keys[1];
    }
    ~WaitingRun() {
        if (keys_ >= 0) close(keys_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    // True once the run's console ends with `text` (within a generous limit).
    bool reaches(const std::string& text) const {
        for (int i = 0; i < 3000; ++i) {
            std::string out = folder_.read(".first-out");
            if (out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Sends the signal and waits for the end; the status as a shell shows it.
    int signal(int number) {
        ::kill(pid_, number);
        return wait();
    }
    // True once the run has stopped itself (SIGTSTP), within a generous limit.
    bool stops() {
        for (int i = 0; i < 3000; ++i) {
            int raw = 0;
            pid_t got = waitpid(pid_, &raw, WUNTRACED | WNOHANG);
            if (got == pid_) return WIFSTOPPED(raw);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Continues a stopped run and waits for its end.
    int resume() {
        ::kill(pid_, SIGCONT);
        return wait();
    }
    // Types the key and waits for the end; the exit status.
    int answer(char key) {
        if (write(keys_, &key, 1) != 1) return -1;
        return wait();
    }

private:
    // The signal, sent before the keys end, is already pending when the run
    // wakes to the end of its keys: it acts first.
    int wait() {
        if (keys_ >= 0) close(keys_);
        keys_ = -1;
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    }

    const Directory& folder_;
    pid_t pid_ = -1;
    int keys_ = -1;
};

}  // namespace scenario
