// Signals during a flash: from the first erase or program command until the
// part is write-disabled and the card released, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT (and SIGTSTP) are held, so the flash ends as it would have, then
// the signal ends the run as it would have ended it at once. Before that
// stretch a signal acts as ever. The simulator's `signal` fault sends the
// signal at a given bus write; SIGKILL, which no program can hold, shows
// what the part would hold without the hold.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <functional>
#include <thread>

#include "../support/waiting_run.h"
#include "flash_machine.h"
#include "nv_flash_machine.h"
#include "serial_flash_machine.h"

namespace {

using machinefile::KiB;

// One procedure of each kind: a card with its old BIOS, a new file, the
// command line that flashes it.
struct SignalProcedure {
    const char* name;
    std::function<void(const scenario::Directory&, const std::string& fault)> install;
    std::vector<std::string> arguments;
    std::string keys = "";
};

std::vector<SignalProcedure> signalProcedures() {
    return {
        {"AtiParallel",
         [](const scenario::Directory& d, const std::string& fault) {
             flashtest::Card card;
             card.rom = flashtest::cardBios();
             card.fault = fault;
             flashtest::install(d, {card});
             d.write("new.rom", flashtest::text(flashtest::fileBios()));
         },
         // "r": the restart after the verify must not come after a signal.
         {"-p", "new.rom", "r"}},
        {"AtiSerial",
         [](const scenario::Directory& d, const std::string& fault) {
             serialflash::Card card{.romType = 9, .flash = "AT25F512", .rom = serialflash::oldBios(0x5159)};
             card.fault = fault;
             serialflash::install(d, {card});
             d.write("new.rom", serialflash::text(serialflash::bios(0x5159, 64 * KiB)));
         },
         // "-ps -pm": a result file after the verify, which a signal must not leave.
         {"-ps", "-pm", "0", "new.rom"}},
        {"NvParallel",
         [](const scenario::Directory& d, const std::string& fault) {
             nvflash::Card card{.eeprom = "SST39SF010", .rom = nvflash::cardBios()};
             card.fault = fault;
             nvflash::install(d, card);
             d.write("new.rom", nvflash::text(nvflash::fileBios()));
         },
         {"-p", "new.rom"}},
        {"NvSerial",
         [](const scenario::Directory& d, const std::string& fault) {
             nvflash::Card card{.eeprom = "Pm25LV512", .serial = true, .partSize = 64 * KiB, .rom = nvflash::cardBios()};
             card.fault = fault;
             nvflash::install(d, card);
             d.write("new.rom", nvflash::text(nvflash::fileBios()));
         },
         {"-p", "new.rom"}},
    };
}

std::string signalFault(const char* name, uint64_t writes) {
    return std::string("signal = [\"") + name + "\", " + std::to_string(writes) + "]\n";
}

struct FlashRun {
    scenario::Result result;
    std::string rom;
    bool resultFile;
};

FlashRun runWith(const SignalProcedure& p, const std::string& fault) {
    scenario::Directory d;
    p.install(d, fault);
    FlashRun run;
    run.result = d.run(p.arguments, p.keys);
    run.rom = d.read("card0.rom");
    run.resultFile = d.exists("errorid.tmp");
    return run;
}

// The part's contents as a file of the part's size: an image file shorter
// than the part reads as if filled with FFh.
std::string padded(std::string bytes, size_t size) {
    bytes.resize(std::max(bytes.size(), size), '\xFF');
    return bytes;
}

enum class Stage { BeforeTheErase, Erase, Programming, Verify };

struct SignalCell {
    const char* procedure;
    Stage stage;
    uint64_t writes;     // the bus write at which the signal comes
    const char* signal;  // its name
    int number;
};

void PrintTo(const SignalCell& c, std::ostream* os) { *os << c.procedure << " " << c.signal << " at " << c.writes; }

std::string cellName(const ::testing::TestParamInfo<SignalCell>& info) {
    static const char* const kStages[] = {"BeforeTheErase", "DuringTheErase", "DuringProgramming", "DuringVerify"};
    return std::string(info.param.procedure) + kStages[int(info.param.stage)];
}

// Bus writes counted by the parts: a serial part counts every byte clocked
// into it, its reads too (the card checks read the whole ROM first, the
// verify reads it again); a parallel part's verify reads count nothing, so
// its last stage is the last write before it.
const SignalCell kCells[] = {
    {"AtiParallel", Stage::BeforeTheErase, 3, "SIGTERM", SIGTERM},      // the ID command cycles
    {"AtiParallel", Stage::Erase, 12, "SIGINT", SIGINT},                // the chip erase command
    {"AtiParallel", Stage::Programming, 140000, "SIGHUP", SIGHUP},      // about half of the bytes
    {"AtiParallel", Stage::Verify, 284008, "SIGQUIT", SIGQUIT},         // the lock test's last write
    {"AtiSerial", Stage::BeforeTheErase, 100, "SIGHUP", SIGHUP},        // the board match reading the ROM
    {"AtiSerial", Stage::Erase, 327760, "SIGTERM", SIGTERM},            // just after the erase command
    {"AtiSerial", Stage::Programming, 860000, "SIGINT", SIGINT},        // about half of the bursts
    {"AtiSerial", Stage::Verify, 1300000, "SIGTERM", SIGTERM},          // the final verify
    {"NvParallel", Stage::BeforeTheErase, 3, "SIGINT", SIGINT},         // the ID command cycles
    {"NvParallel", Stage::Erase, 12, "SIGTERM", SIGTERM},               // the chip erase command
    {"NvParallel", Stage::Programming, 140000, "SIGQUIT", SIGQUIT},     // about half of the bytes
    {"NvParallel", Stage::Verify, 262156, "SIGHUP", SIGHUP},            // the last byte, then the compare
    {"NvSerial", Stage::BeforeTheErase, 100, "SIGQUIT", SIGQUIT},       // the card check reading the ROM
    {"NvSerial", Stage::Erase, 327720, "SIGHUP", SIGHUP},               // the chip erase command
    {"NvSerial", Stage::Programming, 700000, "SIGTERM", SIGTERM},       // about half of the pages
    {"NvSerial", Stage::Verify, 1379000, "SIGINT", SIGINT},             // the comparison of the whole ROM
};

const SignalProcedure& procedureNamed(const std::vector<SignalProcedure>& all, const std::string& name) {
    for (const SignalProcedure& p : all)
        if (p.name == name) return p;
    throw std::runtime_error("no procedure " + name);
}

class FlashSignal : public ::testing::TestWithParam<SignalCell> {};

TEST_P(FlashSignal, EndsTheRunOnlyOnceThePartIsSafe) {
    const SignalCell& c = GetParam();
    const std::vector<SignalProcedure> all = signalProcedures();
    const SignalProcedure& p = procedureNamed(all, c.procedure);

    // The flash uninterrupted, and what the part holds before and after it.
    scenario::Directory original;
    p.install(original, "");
    const std::string before = original.read("card0.rom");
    const FlashRun whole = runWith(p, "");
    const size_t partSize = whole.rom.size();
    const std::string old = padded(before, partSize), flashed = whole.rom;
    ASSERT_NE(old, flashed);

    const FlashRun run = runWith(p, signalFault(c.signal, c.writes));
    // What the signal would have left had it not been held: what the part
    // holds at that write.
    const FlashRun killed = runWith(p, signalFault("SIGKILL", c.writes));
    EXPECT_EQ(killed.result.status, 128 + SIGKILL);
    EXPECT_EQ(run.result.status, 128 + c.number) << run.result.err;

    if (c.stage == Stage::BeforeTheErase) {
        EXPECT_EQ(run.result.err, "") << "outside the flash a signal acts at once";
        EXPECT_EQ(whole.result.out.rfind(run.result.out, 0), 0u) << "the transcript up to its last line";
        EXPECT_LT(run.result.out.size(), whole.result.out.size());
        EXPECT_EQ(padded(run.rom, partSize), old);
        EXPECT_EQ(padded(killed.rom, partSize), old);
        EXPECT_FALSE(run.resultFile);
        return;
    }
    const std::string name = c.signal;
    EXPECT_EQ(run.result.err, "tarnvel: " + name + " held until the flash part is safe; do not switch off\n"
                              "tarnvel: " + name + " received during the flash; the flash was verified\n");
    EXPECT_EQ(run.result.out, whole.result.out) << "the flash ran to its end";
    EXPECT_TRUE(flashtest::sameRom(run.rom, flashed));
    EXPECT_FALSE(run.resultFile) << "nothing after the flash: no errorid.tmp";

    // The stage the write lies in, from what the part held there.
    const std::string k = padded(killed.rom, partSize);
    size_t programmed = 0, foreign = 0;
    for (size_t i = 0; i < partSize; ++i) {
        if (k[i] == flashed[i] && flashed[i] != old[i] && flashed[i] != '\xFF') ++programmed;
        if (k[i] != old[i] && k[i] != '\xFF' && k[i] != flashed[i]) ++foreign;
    }
    EXPECT_EQ(foreign, 0u);
    switch (c.stage) {
    case Stage::Erase:
        EXPECT_NE(k, old) << "the erase has begun";
        EXPECT_EQ(programmed, 0u) << "nothing programmed yet";
        break;
    case Stage::Programming:
        EXPECT_GT(programmed, 0u);
        EXPECT_NE(k, flashed) << "part of the image is still to come";
        break;
    default:
        EXPECT_TRUE(flashtest::sameRom(k, flashed)) << "every byte programmed";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, FlashSignal, ::testing::ValuesIn(kCells), cellName);

// A flash that fails with a signal held: the failure is reported as it
// would be, then the line says to flash again before the run ends.
TEST(FlashSignalFailure, TheLastLineSaysFlashAgain) {
    struct Case {
        const char* procedure;
        const char* signal;
        int number;
    };
    // A byte that never takes its value, after the signal came at write 1000.
    const Case cases[] = {{"AtiParallel", "SIGTERM", SIGTERM}, {"NvParallel", "SIGINT", SIGINT}};
    const std::vector<SignalProcedure> all = signalProcedures();
    const std::string stuck = "stuck = [0x1234]\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        const SignalProcedure& p = procedureNamed(all, c.procedure);
        const FlashRun failed = runWith(p, stuck);
        ASSERT_EQ(failed.result.status, 1) << failed.result.out;
        const FlashRun run = runWith(p, stuck + signalFault(c.signal, 1000));
        const std::string name = c.signal;
        EXPECT_EQ(run.result.status, 128 + c.number);
        EXPECT_EQ(run.result.out, failed.result.out);
        EXPECT_EQ(run.result.err, "tarnvel: " + name + " held until the flash part is safe; do not switch off\n"
                                  "tarnvel: " + name + " received during the flash; the flash failed (see above): "
                                  "do not switch the PC off, flash again\n");
        EXPECT_TRUE(flashtest::sameRom(run.rom, failed.rom));
    }
}

// Ctrl-Z in the flash: held too; at the end the run stops as the terminal
// asked, and once continued goes on as if nothing had come (here: the
// restart that "r" asks for).
TEST(FlashSignalStop, TheRunStopsAfterTheFlashAndGoesOnWhenContinued) {
    const std::vector<SignalProcedure> all = signalProcedures();
    const SignalProcedure& p = procedureNamed(all, "AtiParallel");
    const FlashRun whole = runWith(p, "");
    ASSERT_EQ(whole.result.err, "tarnvel-sim: machine restarted\n");

    scenario::Directory d;
    p.install(d, signalFault("SIGTSTP", 140000));
    scenario::WaitingRun run(d, p.arguments);
    ASSERT_TRUE(run.stops());
    const std::string held = "tarnvel: SIGTSTP held until the flash part is safe; do not switch off\n"
                             "tarnvel: SIGTSTP received during the flash; the flash was verified\n";
    EXPECT_EQ(d.read(".first-err"), held);
    EXPECT_EQ(d.read(".first-out"), whole.result.out) << "the whole flash, verified, before the stop";
    EXPECT_EQ(run.resume(), 0);
    EXPECT_EQ(d.read(".first-err"), held + "tarnvel-sim: machine restarted\n");
    EXPECT_TRUE(flashtest::sameRom(d.read("card0.rom"), whole.rom));
}

// A signal the simulator cannot hold for the program, SIGKILL, leaves the
// image as the part held it at that moment: as a power cut there does.
TEST(FlashSignalKill, LeavesWhatThePartHeldThen) {
    const std::vector<SignalProcedure> all = signalProcedures();
    for (const char* name : {"AtiSerial", "NvParallel"}) {
        SCOPED_TRACE(name);
        const SignalProcedure& p = procedureNamed(all, name);
        const FlashRun killed = runWith(p, signalFault("SIGKILL", 140000));
        const FlashRun cut = runWith(p, "power_cut = 140000\n");
        EXPECT_EQ(killed.result.status, 128 + SIGKILL);
        EXPECT_EQ(cut.result.status, 125);
        EXPECT_EQ(killed.result.err, "");
        EXPECT_TRUE(flashtest::sameRom(killed.rom, cut.rom));
    }
}

// A console that went away: every write to stdout fails (EPIPE, a pipe
// whose reader has gone, as EIO from a hung-up terminal). The work on the
// part goes on to its end regardless, on both vendors.
TEST(FlashSignalConsole, AConsoleThatIsGoneNeverStopsTheFlash) {
    const std::vector<SignalProcedure> all = signalProcedures();
    for (const char* name : {"AtiParallel", "NvParallel"}) {
        SCOPED_TRACE(name);
        const SignalProcedure& p = procedureNamed(all, name);
        const FlashRun whole = runWith(p, "");
        scenario::Directory d;
        p.install(d, "");
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            int console[2];
            if (pipe(console) != 0 || chdir(d.path().c_str()) != 0) _exit(96);
            close(console[0]);  // nobody reads
            dup2(console[1], STDOUT_FILENO);
            int none = open("/dev/null", O_RDONLY);
            dup2(none, STDIN_FILENO);
            if (!freopen(".stderr", "w", stderr)) _exit(95);
            std::vector<char*> argv = {const_cast<char*>(TARNVEL_SIM_PATH)};
            for (const std::string& a : p.arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TARNVEL_SIM_PATH, argv.data());
            _exit(94);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
        EXPECT_EQ(WEXITSTATUS(raw), whole.result.status);
        EXPECT_EQ(d.read(".stderr"), whole.result.err);
        EXPECT_TRUE(flashtest::sameRom(d.read("card0.rom"), whole.rom));
    }
}

// The console into a file goes out line by line: a run killed in the
// middle of the NVIDIA erase's fixed wait (real time here) keeps its
// transcript up to the line it had printed.
TEST(FlashSignalConsole, AKilledRunKeepsItsTranscript) {
    const std::vector<SignalProcedure> all = signalProcedures();
    const SignalProcedure& p = procedureNamed(all, "NvParallel");
    const FlashRun whole = runWith(p, "");
    const std::string erase = "during software EEPROM erase\n";
    const size_t upTo = whole.result.out.find(erase);
    ASSERT_NE(upTo, std::string::npos);

    scenario::Directory d;
    p.install(d, "");
    std::vector<std::string> arguments = {"--realtime"};
    arguments.insert(arguments.end(), p.arguments.begin(), p.arguments.end());
    scenario::WaitingRun run(d, arguments);
    ASSERT_TRUE(run.reaches(erase)) << d.read(".first-out");
    EXPECT_EQ(run.signal(SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(d.read(".first-out"), whole.result.out.substr(0, upTo + erase.size()));
}

// Outside the flash a signal acts as ever, also while the run waits for a
// key: the run ends at once with the signal's status.
TEST(FlashSignalOutside, ASignalAtAPromptEndsTheRun) {
    scenario::Directory d;
    flashtest::Card card;
    card.rom = flashtest::cardBios();
    flashtest::install(d, {card});
    d.write("new.rom", flashtest::text(flashtest::fileBios()));
    scenario::WaitingRun run(d, {"-u", "new.rom"});
    ASSERT_TRUE(run.reaches("WARNING !!! Are you sure to force flashing?(y/n) "));
    EXPECT_EQ(run.signal(SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(d.read(".first-err"), "");
    EXPECT_EQ(padded(d.read("card0.rom"), card.partSize), padded(flashtest::text(card.rom), card.partSize));
}

}  // namespace
