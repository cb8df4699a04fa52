// One run at a time on a machine: a second tarnvel-sim on the machine file
// of a run still going is refused before it reads or writes anything, so it
// cannot write the image it loaded over the first run's flash.
#include <sys/stat.h>

#include <algorithm>

#include "../support/waiting_run.h"
#include "flash_machine.h"

namespace flashtest::one_run_at_a_time_test {

const std::string kPrompt = "WARNING !!! Are you sure to force flashing?(y/n) ";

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
    scenario::WaitingRun first(folder, {"-u", "new.rom"});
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

}  // namespace flashtest::one_run_at_a_time_test
