// The read-only commands on a 64 KB parallel ROM, each run whole in
// tarnvel-sim: "-s" saves the ROM to a file, "-c" prints its checksum. Real
// time per run (goal: under 50 ms each); counters: the virtual time, its
// floor (the set-up's and the release's waits) and their ratio.
// Run: build/release/perf_read_commands
#include <benchmark/benchmark.h>

#include <string>

#include "perf/sim_benchmark.h"

namespace {

using perf::Floor;

// A card with an SST39VF512 holding a 64 KB BIOS.
struct ReadCard {
    scenario::Directory dir{};
    std::string bios = perf::text(perf::cardBios(0x5159));

    ReadCard() {
        dir.write("machine.toml", perf::machineToml({{.flash = "SST39VF512"}}));
        dir.write("vevederu.cfg", perf::kConfig);
        dir.write("card0.rom", bios);
    }
};

// One set-up for reading and its release; the ROM is read, which costs bus
// time but no wait.
Floor readFloor(const char* title) {
    Floor floor(title);
    floor.add("access set-up for reading", perf::kSetUpSettleMs).add("access release", perf::kReleaseSettleMs);
    return floor;
}

void BM_Save_64K_Parallel(benchmark::State& state) {
    ReadCard card;
    std::string bios = card.bios;
    perf::Run run{.arguments = {"-s", "saved.rom"},
                  .prepare = [](const scenario::Directory& d) { d.write("saved.rom", ""); },
                  .check = [bios](const scenario::Directory& d) {
                      return d.read("saved.rom") == bios ? std::string() : "saved.rom is not the ROM";
                  }};
    perf::measure(state, card.dir, run, readFloor(__func__));
}
BENCHMARK(BM_Save_64K_Parallel)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Checksum_64K_Parallel(benchmark::State& state) {
    ReadCard card;
    perf::Run run{.arguments = {"-c"}};
    perf::measure(state, card.dir, run, readFloor(__func__));
}
BENCHMARK(BM_Checksum_64K_Parallel)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
