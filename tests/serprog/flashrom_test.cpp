// flashrom, an independent serprog client, against the programmer: it must
// name every part its database holds (under that part's size and bus), read
// back the image the part was loaded with, and write and verify a random
// image. Skipped where flashrom is not installed. Each flashrom run has a
// time limit, and sleeps through its longer delays instead of spinning
// (flashrom_clock/).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/flash/catalogue.h"
#include "tests/serprog/flashrom_view.h"
#include "tests/serprog/server_process.h"
#include "tests/support/scenario.h"

namespace serprog_test {
namespace {

// Also limits the runs that read the whole part.
constexpr int kProbeSeconds = 60;
// The slowest write, the M25P10 a byte a command, takes some 40 s here.
constexpr int kWriteSeconds = 150;

// The sbin directories are added because an ordinary user's PATH often lacks them. The first
// executable match wins, and an empty result makes the fixture skip its tests.
std::string flashromPath() {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/local/sbin";
    std::stringstream stream(dirs);
    std::string dir;
    while (std::getline(stream, dir, ':')) {
        std::string candidate = dir + "/flashrom";
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// The standard fixes the output of both seed_seq and mt19937, so a seed text gives the same image
// on every run and a failure can be repeated. Callers vary the text to get different contents for
// one part.
std::string randomImage(size_t size, const std::string& seedText) {
    std::seed_seq seed(seedText.begin(), seedText.end());
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// flashrom and the programmer trade a message for every command, hundreds
// of thousands in a byte-by-byte write: on one core each hands the core to
// the other, where on two every answer wakes the other core, at more than
// half again the CPU time. Both keep to the core the test starts on.
void keepToThisCore() {
    int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

struct FlashromRun {
    int status = -1;
    std::string log;
};

FlashromRun runFlashrom(const scenario::Directory& dir, uint16_t port,
                        const std::vector<std::string>& arguments, int limitSeconds) {
    std::string command = "cd " + scenario::shellQuote(dir.path().string()) + " && timeout -k 5 " +
                          std::to_string(limitSeconds) + " env LD_PRELOAD=" +
                          scenario::shellQuote(FLASHROM_CLOCK_PRELOAD) + " " +
                          scenario::shellQuote(flashromPath()) +
                          " -p serprog:ip=127.0.0.1:" + std::to_string(port);
    for (const std::string& a : arguments)
        command += " " + scenario::shellQuote(a);
    command += " >flashrom.log 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    FlashromRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.log = dir.read("flashrom.log");
    return run;
}

// rfind with position 0 can match only at the start of the line, so a line that merely contains
// `start` is left out.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The part must be in the catalogue, since the pointer is followed unchecked;
// EveryPartOfTheCatalogueHasARow tests that for each row.
const sim::PartSummary& summaryOf(const FlashromView& view) {
    return *sim::findPartSummary(view.part);
}

// The part, loaded with `image`, behind a programmer of its own.
struct Bridge {
    // The image file has to exist before the process that is given its path starts. The port is
    // then learned from the ready line, so each test asserts that it is not 0 before running
    // flashrom.
    Bridge(const FlashromView& view, const std::string& image) {
        dir.write("part.rom", image);
        server = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--serprog", "0", "--part", view.part, "--image", (dir / "part.rom").string(),
            "--idle", "60"});
    }
    // Declared before `server` so that it is destroyed after it: the process has been ended by the
    // time the directory object goes.
    scenario::Directory dir;
    std::unique_ptr<ServerProcess> server;
};

// A probe line means flashrom cannot settle on the part alone, so the chip is named: AT25F1024
// gives -c "AT25F1024(A)", while AT25F512A gives no arguments. Only for rows with a flashromName.
std::vector<std::string> chooseChip(const FlashromView& view) {
    if (view.probeLine == nullptr)
        return {};
    return {"-c", view.flashromName};
}

// `named` selects rows with or without a flashromName, and `writeOnly` narrows them to those
// marked for writing. SST29EE010 is named but not marked, so it is read and never written.
std::vector<FlashromView> views(bool named, bool writeOnly = false) {
    std::vector<FlashromView> chosen;
    for (const FlashromView& view : kFlashromViews)
        if ((view.flashromName != nullptr) == named && (!writeOnly || view.write))
            chosen.push_back(view);
    return chosen;
}

// gtest accepts only letters, digits and underscores here, and names must be unique within a
// suite. The part names meet that; flashrom's names, with their brackets and slashes, would not.
std::string testName(const ::testing::TestParamInfo<FlashromView>& info) {
    return info.param.part;
}

// Checks the table both ways: no row is repeated or names an unknown part, and no catalogue part
// lacks a row. A part added to the catalogue therefore fails here until it gets a row.
TEST(FlashromView, EveryPartOfTheCatalogueHasARow) {
    std::set<std::string> rows;
    for (const FlashromView& view : kFlashromViews) {
        EXPECT_TRUE(rows.insert(view.part).second) << view.part << " twice";
        EXPECT_NE(sim::findPartSummary(view.part), nullptr) << view.part;
    }
    for (const sim::PartSummary* part : sim::allParts())
        EXPECT_EQ(rows.count(std::string(part->name)), 1u) << part->name << " has no row";
}

class FlashromClient : public ::testing::TestWithParam<FlashromView> {
protected:
    void SetUp() override {
        if (flashromPath().empty())
            GTEST_SKIP() << "flashrom is not installed";
        keepToThisCore();
    }
};

using FlashromNamesThePart = FlashromClient;
using FlashromWritesThePart = FlashromClient;
using FlashromCannotNameThePart = FlashromClient;

TEST_P(FlashromNamesThePart, ProbesItAndReadsItsImage) {
    const FlashromView& view = GetParam();
    const sim::PartSummary& summary = summaryOf(view);
    const std::string image = randomImage(summary.size, std::string(view.part) + " loaded");
    Bridge bridge(view, image);
    ASSERT_NE(bridge.server->port(), 0) << bridge.server->readyLine();
    // A row with a probe line is first probed without a chip name and must produce that line. Only
    // the log is checked, as flashrom has not settled on a chip in this run.
    if (view.probeLine != nullptr) {
        FlashromRun probe = runFlashrom(bridge.dir, bridge.server->port(), {}, kProbeSeconds);
        EXPECT_NE(probe.log.find(view.probeLine), std::string::npos) << probe.log;
    }
    FlashromRun read = runFlashrom(bridge.dir, bridge.server->port(),
                                   [&] {
                                       auto arguments = chooseChip(view);
                                       arguments.insert(arguments.end(), {"-r", "read.rom"});
                                       return arguments;
                                   }(),
                                   kProbeSeconds);
    ASSERT_EQ(read.status, 0) << read.log;
    // For a parallel part of 0x20000 bytes this ends in (128 kB, Parallel) on serprog. Only the
    // end of the line is compared, because flashrom puts the vendor's name in front.
    const std::string expected = std::string(" flash chip \"") + view.flashromName + "\" (" +
                                 std::to_string(summary.size / 1024) + " kB, " +
                                 (summary.bus == sim::PartBus::Spi ? "SPI" : "Parallel") +
                                 ") on serprog.";
    std::vector<std::string> found = linesStartingWith(read.log, "Found ");
    // More than one such line would mean that flashrom matched several chips.
    ASSERT_EQ(found.size(), 1u) << read.log;
    EXPECT_TRUE(found[0].ends_with(expected)) << found[0];
    EXPECT_TRUE(bridge.dir.read("read.rom") == image) << "flashrom read other contents";
    EXPECT_EQ(bridge.server->stop(), 0);
}

TEST_P(FlashromWritesThePart, WritesAndVerifiesARandomImage) {
    const FlashromView& view = GetParam();
    const sim::PartSummary& summary = summaryOf(view);
    // The part starts with other random contents, so the final comparison cannot pass unless the
    // write changed them.
    Bridge bridge(view, randomImage(summary.size, std::string(view.part) + " old"));
    ASSERT_NE(bridge.server->port(), 0) << bridge.server->readyLine();
    const std::string image = randomImage(summary.size, std::string(view.part) + " new");
    bridge.dir.write("new.rom", image);
    auto arguments = chooseChip(view);
    arguments.insert(arguments.end(), {"-w", "new.rom"});
    FlashromRun write = runFlashrom(bridge.dir, bridge.server->port(), arguments, kWriteSeconds);
    ASSERT_EQ(write.status, 0) << write.log;
    EXPECT_NE(write.log.find("Verifying flash... VERIFIED."), std::string::npos) << write.log;
    // The process is stopped first, so part.rom is compared as the ended programmer left it,
    // independently of flashrom's own verification.
    EXPECT_EQ(bridge.server->stop(), 0);
    EXPECT_TRUE(bridge.dir.read("part.rom") == image) << "the part does not hold the image";
}

// Each row used here needs a probeLine, since it is searched for unconditionally. Finding nothing
// is not required: SST45LF010 shows up as a generic chip, so the second check only rules out a
// quoted name that begins with the part's own.
TEST_P(FlashromCannotNameThePart, ProbingFindsNoChipOfThatName) {
    const FlashromView& view = GetParam();
    Bridge bridge(view, randomImage(summaryOf(view).size, view.part));
    ASSERT_NE(bridge.server->port(), 0) << bridge.server->readyLine();
    FlashromRun probe = runFlashrom(bridge.dir, bridge.server->port(), {}, kProbeSeconds);
    EXPECT_NE(probe.log.find(view.probeLine), std::string::npos) << probe.log;
    EXPECT_EQ(probe.log.find(std::string("\"") + view.part), std::string::npos) << probe.log;
    EXPECT_EQ(bridge.server->stop(), 0);
}

// Named rows are read, named rows marked for writing are also written, and unnamed rows are only
// probed.
INSTANTIATE_TEST_SUITE_P(Serprog, FlashromNamesThePart, ::testing::ValuesIn(views(true)), testName);
INSTANTIATE_TEST_SUITE_P(Serprog, FlashromWritesThePart, ::testing::ValuesIn(views(true, true)),
                         testName);
INSTANTIATE_TEST_SUITE_P(Serprog, FlashromCannotNameThePart, ::testing::ValuesIn(views(false)),
                         testName);

}  // namespace
}  // namespace serprog_test
