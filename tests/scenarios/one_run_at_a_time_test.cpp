// One run at a time on a machine: a second tarnvel-sim on the machine file
// of a run still going is refused before it reads or writes anything, so it
// cannot write the image it loaded over the first run's flash.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "flash_machine.h"

namespace {

using namespace flashtest;

const std::string kPrompt = "WARNING !!! Are you sure to force flashing?(y/n) ";

// tarnvel-sim started in `folder`, its keys from a pipe this side holds, so
// that it waits at its first prompt for as long as the test wants.
class WaitingRun {
public:
    WaitingRun(const scenario::Directory& folder, const std::vector<std::string>& arguments) : folder_(folder) {
        int keys[2];
        if (pipe(keys) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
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
    // Types the key and waits for the end; the exit status.
    int answer(char key) {
        if (write(keys_, &key, 1) != 1) return -1;
        close(keys_);
        keys_ = -1;
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    const scenario::Directory& folder_;
    pid_t pid_ = -1;
    int keys_ = -1;
};

std::vector<std::string> entries(const scenario::Directory& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OneRunAtATime, ASecondRunOnTheMachineIsRefusedAndWritesNothing) {
    scenario::Directory folder;
    Card card;
    card.rom = cardBios();
    install(folder, {card});
    folder.write("new.rom", text(fileBios()));
    const std::string old = text(card.rom);

    struct Second {
        const char* what;
        std::vector<std::string> arguments;
        std::string refusal;
    };
    const Second seconds[] = {
        {"the same folder", {"-ps", "-p", "new.rom"}, "tarnvel-sim: machine.toml is in use by another run\n"},
        {"--machine from elsewhere", {"--machine", (folder / "machine.toml").string(), "-p", "new.rom"},
         "tarnvel-sim: " + (folder / "machine.toml").string() + " is in use by another run\n"},
    };
    WaitingRun first(folder, {"-u", "new.rom"});
    ASSERT_TRUE(first.reaches(kPrompt));
    for (const Second& second : seconds) {
        SCOPED_TRACE(second.what);
        scenario::Directory elsewhere;
        const std::vector<std::string> before = entries(folder);
        scenario::Result run = std::string(second.what) == "the same folder" ? folder.run(second.arguments)
                                                                             : elsewhere.run(second.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, second.refusal);
        EXPECT_EQ(entries(folder), before) << "no errorid.tmp, no trace, no write-back";
        EXPECT_TRUE(sameRom(folder.read("card0.rom"), old));
    }
    EXPECT_EQ(first.answer('n'), 0);
    EXPECT_EQ(folder.read(".first-out"), kBanner + kPrompt + "n\n");

    // The lock went with the first run: the machine serves again.
    scenario::Result again = folder.run({"-p", "new.rom"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(sameRom(folder.read("card0.rom"), partContents(fileBios(), card.partSize)));
}

// The lock is taken on the machine file itself, opened for reading: a run
// that changes nothing leaves the folder as it found it, so a read-only
// folder (a CD, a shared copy) still serves the read commands.
TEST(OneRunAtATime, TheLockCreatesNothing) {
    scenario::Directory folder;
    Card card;
    card.rom = cardBios();
    install(folder, {card});
    chmod((folder / "machine.toml").c_str(), 0444);
    const std::vector<std::string> before = entries(folder);
    scenario::Result run = folder.run({"-c"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(entries(folder), before);
}

}  // namespace
