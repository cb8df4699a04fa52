// A whole tarnvel-sim run that scans the bus, parses a vevederu.cfg of 32
// chips and 256 parts and prints the -d trace of a checksum run.
// Run: build/release/perf_startup
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "perf/run_process.h"
#include "tests/support/scenario.h"

namespace {

// Device ids run from 5100h to 511Fh, so both cards of the benchmark's machine find a chip here:
// 5105h is the sixth and 511Fh the last. Another base or a lower count could leave a card without
// its definition.
std::string fullConfig() {
    std::string text;
    char line[128];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(line, sizeof line, "asic %04X FFFF CHIP%02d E4 F00000 400000\n", 0x5100 + i, i);
        text += line;
        // With the eight write-enable pairs below, each chip carries 48 script lines, so the whole
        // text comes to 32 x 49 + 256 = 1824 lines.
        for (int s = 0; s < 16; ++s) text += "init_reg 50 FFFFFFFF 1 FFFFFFFF 0\nend_reg 54 0 0\n";
        for (int s = 0; s < 8; ++s) text += "wr_en 30 FFFFFFFF 80\nwr_dis 30 FFFFFF7F 0\n";
    }
    for (int i = 0; i < 256; ++i) {
        std::snprintf(line, sizeof line, "rom %04X PART%03d 20000 0\n", 0x1000 + i, i);
        text += line;
    }
    return text;
}

void BM_ScanParseAndTrace(benchmark::State& state) {
    // The folder is filled once, ahead of the loop, so writing the files stays out of the measured
    // time.
    scenario::Directory dir;
    dir.write("machine.toml",
              "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5105\n"
              "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\n"
              "[[card]]\nat = \"03:00.0\"\nvendor = 0x1002\ndevice = 0x511F\nlink = \"pcie\"\n"
              "[card.ati]\nrom_type = 6\nflash = \"M25P05\"\n");
    dir.write("vevederu.cfg", fullConfig());
    for (auto _ : state) {
        if (runSimulator(dir.path().string(), {"-d", "-c"}) != 0)
            state.SkipWithError("unexpected exit status");
    }
}
BENCHMARK(BM_ScanParseAndTrace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
