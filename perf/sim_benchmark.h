// What the command benchmarks share: a scratch folder holding a machine, a
// vevederu.cfg, the cards' ROMs and the file to flash; one timed run of
// tarnvel-sim a benchmark iteration, with its trace; the run's virtual time
// (the "t_us" of the trace's "exit" event); and the floor the virtual time is
// measured against: a sum of named terms, each a datasheet time of the part
// (its catalogue row), a wait the program prescribes, or one poll step of
// overshoot for a polling loop. TARNVEL_PERF_TERMS=1 in the environment
// prints every floor's terms on stderr.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "perf/run_process.h"
#include "tests/support/scenario.h"
#include "tools/bios_image_builder.h"

namespace perf {

constexpr uint32_t KiB = 1024;

// --- Waits the program prescribes for every command that sets up a card ---

// The access set-up ends with a 30 ms wait after the chip's init script.
constexpr double kSetUpSettleMs = 30;
// The release ends with a 30 ms wait after the chip's end script.
constexpr double kReleaseSettleMs = 30;
// Port 61h bit 4 toggles every 15 us on a PC/AT, and on the simulated PC.
constexpr double kRefreshToggleUs = 15;
// waitRefreshToggles(n) waits for n + 1 toggles.
constexpr double refreshWaitUs(uint32_t n) { return (n + 1) * kRefreshToggleUs; }
// One pause unit is one query of the millisecond clock: 1 us on the
// simulated PC (its cost per clock query).
constexpr double kPauseUnitUs = 1;

// A wait that polls for a busy period: `fixedUs` first, then whole poll steps
// until the period is over, so at most one step of overshoot beyond it.
inline double polledUs(double fixedUs, double busyUs, double stepUs) {
    if (busyUs <= fixedUs || stepUs <= 0) return std::max(fixedUs, busyUs);
    return fixedUs + std::ceil((busyUs - fixedUs) / stepUs) * stepUs;
}

// The floor of a run, term by term.
class Floor {
public:
    explicit Floor(std::string title) : title_(std::move(title)) {}

    // A term of `count` times `eachMs`.
    Floor& add(std::string what, double eachMs, double count = 1) {
        terms_.push_back({std::move(what), eachMs, count});
        return *this;
    }
    double ms() const {
        double total = 0;
        for (const Term& t : terms_) total += t.eachMs * t.count;
        return total;
    }
    // Once a benchmark, however often the library runs it.
    void print() const {
        static std::vector<std::string> printed;
        if (!std::getenv("TARNVEL_PERF_TERMS")) return;
        if (std::find(printed.begin(), printed.end(), title_) != printed.end()) return;
        printed.push_back(title_);
        std::fprintf(stderr, "floor of %s:\n", title_.c_str());
        for (const Term& t : terms_)
            std::fprintf(stderr, "  %12.3f ms = %8.0f x %10.4f ms  %s\n", t.eachMs * t.count, t.count, t.eachMs,
                         t.what.c_str());
        std::fprintf(stderr, "  %12.3f ms in all\n", ms());
    }

private:
    struct Term {
        std::string what;
        double eachMs;
        double count;
    };
    std::string title_;
    std::vector<Term> terms_;
};

inline std::string text(const biosimage::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Both the card's BIOS and the file's carry a maker block of the same board
// variant, as the images of one board do.
constexpr uint8_t kBoardVariant = 1;

// The card's old BIOS, 64 KB.
inline biosimage::Bytes cardBios(uint16_t device) {
    return biosimage::build({.device = device,
                             .partNumber = "113-50501-101",
                             .maker = biosimage::MakerBlock{.variant = kBoardVariant},
                             .fill = 0xC3});
}

// The file's newer BIOS, unlike the card's in nearly every byte.
inline biosimage::Bytes fileBios(uint16_t device, uint32_t size) {
    return biosimage::build({.size = size,
                             .device = device,
                             .partNumber = "113-50501-102",
                             .maker = biosimage::MakerBlock{.variant = kBoardVariant},
                             .fill = 0x5A});
}

// Bytes of the image that are not FFh: the ones byte programming writes
// after a chip erase (an erased byte that already holds its value is skipped).
inline uint32_t bytesToProgram(const biosimage::Bytes& image, uint32_t length) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < length; ++i) count += (i < image.size() ? image[i] : 0xFF) != 0xFF;
    return count;
}

// One [[card]] of machine.toml.
struct Card {
    std::string at = "01:00.0";
    uint16_t device = 0x5159;
    unsigned romType = 4;
    std::string flash;
    std::string image = "card0.rom";
    bool bootDisplay = true;  // else I/O decoding off: not the active display
    std::string link = "agp";
    std::string ati = "";     // more [card.ati] lines
};

inline std::string machineToml(const std::vector<Card>& cards) {
    std::string toml;
    for (const Card& c : cards) {
        char head[128];
        std::snprintf(head, sizeof head, "[[card]]\nat = \"%s\"\nvendor = 0x1002\ndevice = 0x%04X\n", c.at.c_str(),
                      c.device);
        toml += head;
        toml += "link = \"" + c.link + "\"\n";
        if (!c.bootDisplay) toml += "command = 0x0006\n";
        toml += "[card.ati]\nrom_type = " + std::to_string(c.romType) + "\nflash = \"" + c.flash +
                "\"\nimage = \"" + c.image + "\"\n" + c.ati;
    }
    return toml;
}

// Chip definitions for the cards above (5159h parallel, 5B60h serial) and
// the parallel parts. The write-enable scripts open the chip's ROM write
// pass-through, as a real card's definition does; "delay 1" gives segment
// programming one pause unit after each byte.
const std::string kConfig =
    "asic 5159 FFFF KV7000 FFFF 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic_sf 5159 FFFF KV7000S FFFF 0 0\n"
    "asic_sf 5B60 FFFF KV9600 FFFF 0 0\n"
    "wr_en 4C FFFFFFFF 2\n"
    "rom D4BF SST39VF512 10000 0\n"
    "rom D5BF SST39VF010 20000 0\n"
    "rom 07BF SST29EE010 20000 128\n"
    "rom A137 A290011 20000 0\n"
    "repeat 3\n"
    "delay 1\n";
constexpr uint32_t kProgramDelayUnits = 1;  // "delay 1" above

// A run to measure: the folder is prepared before each run (untimed), the
// run is timed, then checked (untimed).
struct Run {
    std::vector<std::string> arguments;
    int expectedStatus = 0;
    std::function<void(const scenario::Directory&)> prepare = [](const scenario::Directory&) {};
    // "" when the run did what it should, else what went wrong.
    std::function<std::string(const scenario::Directory&)> check = [](const scenario::Directory&) {
        return std::string();
    };
};

// The virtual time of the run whose trace this is, in ms; -1 without an exit.
inline double exitTimeMs(const std::string& trace) {
    size_t exit = trace.rfind("\"event\":\"exit\"");
    if (exit == std::string::npos) return -1;
    size_t line = trace.rfind('\n', exit);
    line = line == std::string::npos ? 0 : line + 1;
    size_t at = trace.find("\"t_us\":", line);
    if (at == std::string::npos || at > exit) return -1;
    return std::strtod(trace.c_str() + at + 7, nullptr) / 1000.0;
}

// Times `run` once an iteration and reports its virtual time next to the
// floor: counters virtual_ms, floor_ms and ratio (virtual / floor). For a
// serial ROM, readsMs is the time the run must spend reading the part back
// (see serialReadMs): counters reads_ms and ratio_with_reads.
inline void measure(benchmark::State& state, const scenario::Directory& dir, const Run& run, const Floor& floor,
                    double readsMs = 0) {
    std::vector<std::string> arguments = {"--trace", "trace.jsonl"};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    double virtualMs = 0;
    for (auto _ : state) {
        run.prepare(dir);
        auto start = std::chrono::steady_clock::now();
        int status = runSimulator(dir.path().string(), arguments, "console.txt");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::string problem = status == run.expectedStatus ? run.check(dir)
                                                           : "exit status " + std::to_string(status);
        virtualMs = exitTimeMs(dir.read("trace.jsonl"));
        if (problem.empty() && virtualMs < 0) problem = "no exit event in the trace";
        if (!problem.empty()) {
            state.SkipWithError((problem + "; console:\n" + dir.read("console.txt")).c_str());
            return;
        }
    }
    state.counters["virtual_ms"] = virtualMs;
    state.counters["floor_ms"] = floor.ms();
    state.counters["ratio"] = virtualMs / floor.ms();
    if (readsMs > 0) {
        state.counters["reads_ms"] = readsMs;
        state.counters["ratio_with_reads"] = virtualMs / (floor.ms() + readsMs);
    }
    floor.print();
}

// "" when `name` in the folder starts with `expected`.
inline std::string romHolds(const scenario::Directory& dir, const std::string& name, const std::string& expected) {
    std::string rom = dir.read(name);
    if (rom.compare(0, expected.size(), expected) == 0) return "";
    return name + " does not hold the image";
}

}  // namespace perf
