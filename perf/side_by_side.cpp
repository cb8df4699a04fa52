// The simulated PC's speed against a yardstick that does the same work: the
// flash command "-p" of a 128 KB BIOS onto an ATI card's serial flash (a
// Pm25LV010, and an M25P10 on a board strapped for the Pm25LV010, whose
// procedure it answers) next to flashrom writing and verifying 128 KB on
// its own in-process dummy M25P10, pair by pair in one run; and "-p" of
// 64 KB onto a parallel SST39VF512 on its own (flashrom's dummy emulates
// only SPI chips).
//
// Each iteration is one whole run of each program, started directly (fork,
// exec, no shell), so the peak resident size of each is its own (wait4's
// ru_maxrss). Counters: the median of the per-pair ratios (tarnvel-sim time
// over flashrom time), the median time of each, the largest peak RSS of
// each, and the run's virtual time (the "t_us" of the trace's "exit").
// Goal: ratio at most 0.01. The CPU times (user and system) of each and
// their ratio stand beside: the wall time grows with the machine's load.
// Run: build/release/perf_side_by_side  (flashrom from Debian's package)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "perf/sim_benchmark.h"
#include "tests/support/scenario.h"
#include "tools/bios_image_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t k128K = 128 * perf::KiB, k64K = 64 * perf::KiB;
constexpr int kPairs = 9;  // runs of each program a benchmark

// One finished child: exit status (-1 when it did not exit), wall time, CPU
// time (user and system), peak RSS.
struct ChildRun {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakRssKb = 0;
};

// Runs `program` with `arguments` in `folder`, stdin from /dev/null, stdout
// and stderr into `logFile` there.
ChildRun runChild(const std::string& folder, const std::string& program, std::vector<std::string> arguments,
                  const std::string& logFile) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_RDONLY);
        int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || log < 0) _exit(127);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakRssKb = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

std::string flashromPath() {
    for (const char* candidate : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "";
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A folder with a one-card machine, its vevederu.cfg and the file to flash.
struct FlashFolder {
    scenario::Directory dir{};
    std::string oldRom, verified;

    FlashFolder(const std::string& machine, const std::string& newRom, std::string old, std::string verifiedLine)
        : oldRom(std::move(old)), verified(std::move(verifiedLine)) {
        dir.write("machine.toml", machine);
        dir.write("vevederu.cfg", perf::kConfig);
        dir.write("new.rom", newRom);
    }

    // "-p new.rom" run once, timed; "" when it did what it should.
    std::string runSimulator(ChildRun& run, double& virtualMs) const {
        dir.write("card0.rom", oldRom);
        run = runChild(dir.path().string(), TARNVEL_SIM_PATH, {"--trace", "trace.jsonl", "-p", "new.rom"},
                       "console.txt");
        const std::string console = dir.read("console.txt");
        virtualMs = perf::exitTimeMs(dir.read("trace.jsonl"));
        if (run.status != 0 || console.find(verified) == std::string::npos || virtualMs < 0)
            return "tarnvel-sim -p failed (status " + std::to_string(run.status) + "):\n" + console;
        return "";
    }
};


void BM_Serial128K_SideBySideWithFlashrom(benchmark::State& state, const std::string& part) {
    const std::string flashrom = flashromPath();
    if (flashrom.empty()) {
        state.SkipWithError("flashrom is not installed");
        return;
    }
    // rom_type 15 is the board strapped for a Pm25LV010 (128 KB); an M25P10
    // takes the same commands.
    const FlashFolder folder(perf::machineToml({{.romType = 15, .flash = part}}),
                             perf::text(perf::fileBios(0x5159, k128K)), randomBytes(k128K, 3),
                             "131072 of 131072 bytes verified.");
    const std::string dummyOld = randomBytes(k128K, 1), dummyNew = randomBytes(k128K, 2);
    folder.dir.write("random.bin", dummyNew);
    const std::vector<std::string> flashromArguments = {
        "-p", "dummy:bus=spi,emulate=M25P10.RES,image=dummy.rom", "-w", "random.bin"};

    std::vector<double> ratios, simSeconds, flashromSeconds, cpuRatios, simCpuSeconds, flashromCpuSeconds;
    long simRssKb = 0, flashromRssKb = 0;
    double virtualMs = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            ChildRun sim;
            std::string problem = folder.runSimulator(sim, virtualMs);
            folder.dir.write("dummy.rom", dummyOld);
            const ChildRun yardstick = runChild(folder.dir.path().string(), flashrom, flashromArguments, "flashrom.log");
            if (problem.empty() && (yardstick.status != 0 ||
                                    folder.dir.read("flashrom.log").find("VERIFIED.") == std::string::npos ||
                                    folder.dir.read("dummy.rom") != dummyNew))
                problem = "flashrom failed:\n" + folder.dir.read("flashrom.log");
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
            ratios.push_back(sim.seconds / yardstick.seconds);
            cpuRatios.push_back(sim.cpuSeconds / yardstick.cpuSeconds);
            simCpuSeconds.push_back(sim.cpuSeconds);
            flashromCpuSeconds.push_back(yardstick.cpuSeconds);
            simSeconds.push_back(sim.seconds);
            flashromSeconds.push_back(yardstick.seconds);
            simRssKb = std::max(simRssKb, sim.peakRssKb);
            flashromRssKb = std::max(flashromRssKb, yardstick.peakRssKb);
        }
        state.SetIterationTime(median(simSeconds));
    }
    state.counters["ratio_median"] = median(ratios);
    state.counters["sim_ms_median"] = median(simSeconds) * 1000;
    state.counters["flashrom_ms_median"] = median(flashromSeconds) * 1000;
    // CPU time beside the wall time: on a busy machine the wall time of a
    // run grows with the load, its CPU time much less.
    state.counters["cpu_ratio_median"] = median(cpuRatios);
    state.counters["sim_cpu_ms_median"] = median(simCpuSeconds) * 1000;
    state.counters["flashrom_cpu_ms_median"] = median(flashromCpuSeconds) * 1000;
    state.counters["sim_peak_rss_kb"] = static_cast<double>(simRssKb);
    state.counters["flashrom_peak_rss_kb"] = static_cast<double>(flashromRssKb);
    state.counters["virtual_ms"] = virtualMs;
}
BENCHMARK_CAPTURE(BM_Serial128K_SideBySideWithFlashrom, Pm25LV010, std::string("Pm25LV010"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Serial128K_SideBySideWithFlashrom, M25P10, std::string("M25P10"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Parallel64K_SST39VF512(benchmark::State& state) {
    const FlashFolder folder(perf::machineToml({{.flash = "SST39VF512"}}), perf::text(perf::fileBios(0x5159, k64K)),
                             perf::text(perf::cardBios(0x5159)), "65536 of 65536 bytes verified.");

    std::vector<double> seconds;
    long rssKb = 0;
    double virtualMs = 0;
    for (auto _ : state) {
        for (int run = 0; run < kPairs; ++run) {
            ChildRun sim;
            const std::string problem = folder.runSimulator(sim, virtualMs);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
            seconds.push_back(sim.seconds);
            rssKb = std::max(rssKb, sim.peakRssKb);
        }
        state.SetIterationTime(median(seconds));
    }
    state.counters["sim_ms_median"] = median(seconds) * 1000;
    state.counters["sim_peak_rss_kb"] = static_cast<double>(rssKb);
    state.counters["virtual_ms"] = virtualMs;
}
BENCHMARK(BM_Parallel64K_SST39VF512)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
