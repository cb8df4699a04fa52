// A machine in a folder the user cannot write (the installed examples, a
// twin captured by root without sudo): the commands that only read the card
// work in place and write nothing back; a flash says to copy the folder
// first and does not end like a success. Run as user nobody: the tests run
// as root, who may write anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Every file of the folder with its contents.
std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = scenario::readFile(e.path());
    return files;
}

class ReadOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bin.path().empty() || machine.path().empty() || output.path().empty())
            << unprivileged::noFolderReason();
        simulator = unprivileged::runnableCopy(TARNVEL_SIM_PATH, bin);
        // Root's copy of the example: readable by all, writable by root alone.
        fs::copy(fs::path(TARNVEL_SOURCE_DIR) / "examples" / "agp-parallel", machine.path(),
                 fs::copy_options::recursive);
        for (const fs::directory_entry& e : fs::directory_iterator(machine.path()))
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    }

    scenario::Result run(const std::vector<std::string>& arguments) {
        const fs::path out = output / "stdout", err = output / "stderr";
        scenario::Result result;
        result.status = unprivileged::runAsNobody([&] {
            if (chdir(machine.path().c_str()) != 0) return unprivileged::kCannotEnterFolder;
            if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
                !freopen(err.c_str(), "w", stderr))
                return unprivileged::kCannotRedirect;
            std::vector<char*> argv = {const_cast<char*>(simulator.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(simulator.c_str(), argv.data());
            return unprivileged::kCannotStart;
        });
        EXPECT_EQ(unprivileged::setupFailure(result.status), "");
        result.out = scenario::readFile(out);
        result.err = scenario::readFile(err);
        return result;
    }

    unprivileged::Folder bin, machine, output{0777};
    fs::path simulator;
};

TEST_F(ReadOnlyFolder, ReadCommandsWorkInPlaceAndWriteNothing) {
    const std::map<std::string, std::string> before = filesOf(machine.path());
    const std::string saved = (output / "saved.rom").string();
    const std::vector<std::string> commands[] = {{"-i"}, {"-v"}, {"-c"}, {"-s", saved}};
    for (const std::vector<std::string>& command : commands) {
        scenario::Result r = run(command);
        EXPECT_EQ(r.err, "") << command[0];
        EXPECT_EQ(r.out.rfind("\nKestrova Flash Utility V1.1\n\nThis is ATi VGA card\n", 0), 0u) << command[0];
        EXPECT_NE(r.status, 123) << command[0] << ": a write-back was tried";
        EXPECT_EQ(filesOf(machine.path()), before) << command[0];
    }
    EXPECT_EQ(scenario::readFile(saved), before.at("card0.rom"));
}

TEST_F(ReadOnlyFolder, FlashSaysToCopyTheFolderFirst) {
    const std::map<std::string, std::string> before = filesOf(machine.path());
    scenario::Result r = run({"-p", "new.rom"});
    EXPECT_NE(r.out.find("bytes verified."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "tarnvel-sim: cannot write back the image \"./card0.rom\": Permission denied (copy the"
                     " machine's folder to one you can write, cp -r FOLDER COPY, and run it there); the file"
                     " keeps its old contents\n");
    EXPECT_EQ(r.status, 123);
    EXPECT_EQ(filesOf(machine.path()), before);
}

}  // namespace
