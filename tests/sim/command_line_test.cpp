// tarnvel-sim's own command line and the machine file check that comes
// before the program starts: run as a process in a fresh folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        // The test name and process ID keep tests that run side by side out of each other's
        // folders. Process IDs come round again, so leftovers under the same name are removed
        // first.
        folder_ = fs::path(testing::TempDir()) /
                  ("sim_cli_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                   std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

    Outcome run(const std::string& arguments) {
        // The cd makes names such as machine.toml resolve in the fresh folder, where out.txt and
        // err.txt land too. The arguments go in unquoted, so the shell splits them into words.
        // Standard input is empty, so nothing can wait for a key.
        std::string command = "cd '" + folder_.string() + "' && '" TARNVEL_SIM_PATH "' " + arguments +
                              " </dev/null >out.txt 2>err.txt";
        int raw = std::system(command.c_str());
        // -1 stands for a shell that did not exit normally; it can equal no real exit status.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(folder_ / "out.txt"), slurp(folder_ / "err.txt")};
    }

    fs::path folder_;
};

TEST_F(CommandLine, ProblemsBeforeTheProgramStartsAreOneLineAndStatus2) {
    write("machine.toml", "[[card]]\nat = \"01:00.0\"\nvendr = 0x1002\n");
    write("other.toml", "privilege = 9\n");
    // An empty file passes the check, so the last case gets as far as opening its trace file.
    write("good.toml", "");
    struct Case {
        std::string arguments, err;
    };
    // With no arguments the broken machine.toml is read. The rows that name another file complain
    // about that file alone, so the option replaces the default.
    const Case cases[] = {
        {"", "machine.toml:3: unknown key \"vendr\" in [card]\n"},
        {"--machine other.toml -p x.rom", "other.toml:1: \"privilege\" must be from 0 to 3, not 9\n"},
        {"--machine=other.toml", "other.toml:1: \"privilege\" must be from 0 to 3, not 9\n"},
        {"--machine absent.toml", "absent.toml: cannot open the machine file: No such file or directory\n"},
        {"--colour -p", "tarnvel-sim: unrecognized option '--colour'\nTry 'tarnvel-sim --help' for more information.\n"},
        {"--machine", "tarnvel-sim: option '--machine' requires an argument\nTry 'tarnvel-sim --help' for more information.\n"},
        {"--realtime=yes", "tarnvel-sim: option '--realtime' doesn't allow an argument\nTry 'tarnvel-sim --help' for more information.\n"},
        {"--machine good.toml --trace no/such/folder/t.jsonl", "tarnvel-sim: cannot write the trace file no/such/folder/t.jsonl: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.err, c.err) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments << ": nothing ran";
    }
}

TEST_F(CommandLine, DoubleDashHandsTheRestToTheProgram) {
    write("machine.toml", "privilege = 0\n");
    Outcome result = run("--trace t.jsonl -- --machine absent.toml");
    EXPECT_EQ(result.err.find("absent.toml"), std::string::npos) << "taken as the program's argument: " << result.err;
    std::string trace = slurp(folder_ / "t.jsonl");
    // Built from the status the process returned, so the test holds whatever result the program
    // ends with.
    std::string exitEvent = "\"event\":\"exit\",\"status\":" + std::to_string(result.status) + "}\n";
    // Without this check a shorter trace would wrap the unsigned subtraction below, and substr
    // would throw.
    ASSERT_GE(trace.size(), exitEvent.size());
    EXPECT_EQ(trace.substr(trace.size() - exitEvent.size()), exitEvent) << "the program's result ends the run";
}

}  // namespace
