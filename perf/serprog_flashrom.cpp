// flashrom writing and verifying a 128 KB image, in one run: on its own dummy
// programmer emulating an M25P10 (RES), and on tarnvel-sim's serprog
// programmer serving the catalogue's M25P10; their times and ratio. Beside
// them, a probe-only flashrom run on the programmer (flashrom's fixed cost:
// its serprog start-up waits 1 s to synchronise) and tarnvel-sim's own "-p"
// of a 128 KB BIOS image onto an ATI card with a Pm25LV010.
// Run: build/release/perf_serprog_flashrom  (flashrom from Debian's package)
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/serprog/server_process.h"
#include "tests/support/scenario.h"
#include "tools/bios_image_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string flashromPath() {
    for (const char* candidate : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom",
                                  "/usr/local/sbin/flashrom", "/usr/local/bin/flashrom"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return "";
}

std::string randomImage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Seconds the command took, or -1 when it failed or its output lacks `expect`.
double timed(const scenario::Directory& dir, const std::string& arguments, const char* expect) {
    const std::string command = "cd " + scenario::shellQuote(dir.path().string()) +
                                " && timeout -k 5 300 " + flashromPath() + " " + arguments +
                                " >flashrom.log 2>&1 </dev/null";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0 || dir.read("flashrom.log").find(expect) == std::string::npos)
        return -1;
    return seconds;
}

void BM_FlashromWrite128K_DummyVsBridge(benchmark::State& state) {
    if (flashromPath().empty()) {
        state.SkipWithError("flashrom is not installed");
        return;
    }
    scenario::Directory dir;
    const std::string old = randomImage(128 * 1024, 1), image = randomImage(128 * 1024, 2);
    dir.write("new.rom", image);
    for (auto _ : state) {
        dir.write("dummy.rom", old);
        dir.write("bridge.rom", old);
        const double dummy =
            timed(dir, "-p dummy:emulate=M25P10.RES,image=dummy.rom -w new.rom", "VERIFIED.");
        serprog_test::ServerProcess server({"--serprog", "0", "--part", "M25P10", "--image",
                                            (dir / "bridge.rom").string(), "--idle", "60"});
        const std::string programmer = "-p serprog:ip=127.0.0.1:" + std::to_string(server.port());
        const double probe = timed(dir, programmer, "\"M25P10\" (128 kB, SPI)");
        const double bridge = timed(dir, programmer + " -w new.rom", "VERIFIED.");
        const bool saved = server.stop() == 0 && dir.read("bridge.rom") == image &&
                           dir.read("dummy.rom") == image;
        if (dummy < 0 || probe < 0 || bridge < 0 || !saved) {
            state.SkipWithError("a flashrom run failed");
            return;
        }
        state.SetIterationTime(dummy + bridge);
        state.counters["dummy_s"] = dummy;
        state.counters["bridge_s"] = bridge;
        state.counters["bridge_per_dummy"] = bridge / dummy;
        state.counters["bridge_probe_s"] = probe;
    }
}
BENCHMARK(BM_FlashromWrite128K_DummyVsBridge)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The program's own flash command: erase, program and verify 128 KB through
// the ATI chip's serial ROM controller, on the virtual clock.
void BM_TarnvelSimFlash128K_Pm25LV010(benchmark::State& state) {
    scenario::Directory dir;
    dir.write("machine.toml",
              "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n"
              "[card.ati]\nrom_type = 15\nflash = \"Pm25LV010\"\nimage = \"card0.rom\"\n");
    dir.write("vevederu.cfg", "asic_sf 5000 F000 SERCHIP FFFF 0 0\nrom D5BF SST39VF010 20000 0\n");
    const biosimage::Bytes bios = biosimage::build({.size = 128 * 1024, .device = 0x5159, .fill = 0x3C});
    dir.write("new.rom", std::string(bios.begin(), bios.end()));
    for (auto _ : state) {
        state.PauseTiming();
        dir.write("card0.rom", randomImage(128 * 1024, 3));
        state.ResumeTiming();
        scenario::Result result = dir.run({"-p", "new.rom"});
        if (result.status != 0 || result.out.find("131072 of 131072 bytes verified.") == std::string::npos) {
            state.SkipWithError(("tarnvel-sim -p failed: " + result.out).c_str());
            return;
        }
    }
}
BENCHMARK(BM_TarnvelSimFlash128K_Pm25LV010)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
