// The progress line of a flash: on stderr while it is a terminal (a
// pseudo-terminal here), drawn through erase, programming and verify and
// taken away at the end; nothing on stderr when it is a pipe; stdout and the
// ROM the same either way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "flash_machine.h"
#include "serial_flash_machine.h"

namespace {

constexpr const char* kSaveCursor = "\0337";
constexpr const char* kBackAndClear = "\0338\033[K";

// tarnvel-sim in `directory` with stderr on a new pseudo-terminal; stdout
// goes to a file as with Directory::run.
scenario::Result runOnTerminal(const scenario::Directory& directory, const std::vector<std::string>& arguments) {
    scenario::Result result;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return result;
    }
    // Raw: the bytes arrive as the program wrote them (no CR before each LF).
    termios mode{};
    if (tcgetattr(slave, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
    }
    std::string command = "cd " + scenario::shellQuote(directory.path().string()) + " && " +
                          scenario::simulatorCommand();
    for (const std::string& a : arguments) command += " " + scenario::shellQuote(a);
    command += " </dev/null >.stdout";
    pid_t child = fork();
    if (child == 0) {
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) result.err.append(buffer, size_t(got));
        else if (got < 0 && errno == EINTR) continue;
        else break;  // EIO once every holder of the terminal has closed it
    }
    close(master);
    int raw = 0;
    waitpid(child, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = directory.read(".stdout");
    return result;
}

struct ProgressCase {
    const char* what;
    std::function<void(const scenario::Directory&)> install;
    std::vector<std::string> arguments;
    std::string image;                 // the card's ROM file
    std::vector<std::string> phases;  // in the order they must appear
};

void installParallel(const scenario::Directory& d, const std::string& flash, uint32_t partSize) {
    flashtest::install(d, {{.flash = flash, .partSize = partSize, .rom = flashtest::cardBios()}});
    d.write("new.rom", flashtest::text(flashtest::fileBios()));
}

void installSerial(const scenario::Directory& d, unsigned romType, const std::string& flash) {
    serialflash::install(d, {{.romType = romType, .flash = flash, .rom = serialflash::oldBios(0x5159)}});
    d.write("new.rom", serialflash::text(serialflash::bios(0x5159, 0x10000)));
}

const ProgressCase kCases[] = {
    {"parallel part, chip erase and bytes", [](auto& d) { installParallel(d, "SST39VF010", 0x20000); },
     {"-p", "new.rom"}, "card0.rom",
     {" Erasing...", " Programming: 0 of 65536 bytes", " Programming: 32768 of 65536 bytes",
      " Testing the write lock...", " Verifying: 0 of 65536 bytes", " Verifying: 61440 of 65536 bytes"}},
    {"parallel page-write part, by segments", [](auto& d) { installParallel(d, "SST29EE010", 0x20000); },
     {"-p", "new.rom"}, "card0.rom",
     {" Programming: 0 of 65536 bytes", " Programming: 32768 of 65536 bytes", " Testing the write lock...",
      " Verifying: 0 of 65536 bytes"}},
    {"serial page part", [](auto& d) { installSerial(d, 6, "M25P05"); }, {"-p", "new.rom"}, "card0.rom",
     {" Erasing...", " Programming: 0 of 65536 bytes", " Programming: 32768 of 65536 bytes",
      " Verifying: 0 of 65536 bytes"}},
    {"serial part taking one byte a command", [](auto& d) { installSerial(d, 7, "SST25VF512"); },
     {"-p", "new.rom"}, "card0.rom",
     {" Erasing...", " Programming: 0 of 65536 bytes", " Verifying: 0 of 65536 bytes"}},
};

TEST(ProgressLine, OnATerminalOnlyAndTakenAwayWhenDone) {
    for (const ProgressCase& c : kCases) {
        scenario::Directory piped, watched;
        c.install(piped);
        c.install(watched);
        scenario::Result onPipe = piped.run(c.arguments);
        scenario::Result onTerminal = runOnTerminal(watched, c.arguments);

        EXPECT_EQ(onPipe.status, 0) << c.what << "\n" << onPipe.out;
        EXPECT_EQ(onPipe.err, "") << c.what;
        EXPECT_EQ(onTerminal.status, onPipe.status) << c.what;
        EXPECT_EQ(onTerminal.out, onPipe.out) << c.what;
        EXPECT_TRUE(watched.read(c.image) == piped.read(c.image)) << c.what << ": the ROMs differ";

        const std::string& line = onTerminal.err;
        EXPECT_EQ(line.rfind(kSaveCursor, 0), 0u) << c.what << ": " << line.substr(0, 40);
        // Every redraw goes back to where the line began; the last one
        // leaves it empty.
        ASSERT_GE(line.size(), std::string(kBackAndClear).size()) << c.what;
        EXPECT_EQ(line.substr(line.size() - std::string(kBackAndClear).size()), kBackAndClear) << c.what;
        size_t at = 0;
        for (const std::string& phase : c.phases) {
            size_t found = line.find(phase + kBackAndClear, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": no \"" << phase << "\" after offset " << at;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
    }
}

// A signal held during the flash is announced where the progress line
// stood, and the line comes back below the announcement, never over it.
TEST(ProgressLine, AHeldSignalsLineTakesItsPlace) {
    scenario::Directory watched;
    flashtest::install(watched, {{.fault = "signal = [\"SIGINT\", 20000]\n", .rom = flashtest::cardBios()}});
    watched.write("new.rom", flashtest::text(flashtest::fileBios()));
    scenario::Result run = runOnTerminal(watched, {"-p", "new.rom"});
    EXPECT_EQ(run.status, 130) << run.out;
    const std::string held = "tarnvel: SIGINT held until the flash part is safe; do not switch off\n";
    size_t at = run.err.find(held);
    ASSERT_NE(at, std::string::npos) << run.err.substr(0, 200);
    EXPECT_EQ(run.err.rfind(kBackAndClear, at), at - std::string(kBackAndClear).size())
        << "the progress line was not taken away before the announcement";
    std::string after = run.err.substr(at + held.size());
    EXPECT_EQ(after.rfind(kSaveCursor, 0), 0u) << "no new progress line below it: " << after.substr(0, 40);
    const std::string received = "tarnvel: SIGINT received during the flash; the flash was verified\n";
    ASSERT_GE(after.size(), received.size());
    EXPECT_EQ(after.substr(after.size() - received.size()), received);
    EXPECT_EQ(after.substr(0, after.size() - received.size()).find('\n'), std::string::npos);
}

// A run that writes nothing draws nothing, even on a terminal.
TEST(ProgressLine, NoneWithoutAWrite) {
    scenario::Directory watched;
    installParallel(watched, "SST39VF010", 0x20000);
    scenario::Result saved = runOnTerminal(watched, {"-s", "saved.rom"});
    EXPECT_EQ(saved.status, 0) << saved.out;
    EXPECT_EQ(saved.err, "");
}

}  // namespace
