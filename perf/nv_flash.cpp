// The NVIDIA flash ("-p": identify, checks, erase, program, compare,
// version and CRC) of a 64 KB image, each run whole in tarnvel-sim: onto a
// 64 KB parallel byte-mode part (SST39VF512) through the ROM window, and
// onto a 128 KB serial page part (M25P10) through the bit-banged lines.
// Real time per run; counters: the virtual time, its floor and their ratio.
// Run: build/release/perf_nv_flash
#include <benchmark/benchmark.h>

#include <string>

#include "perf/sim_benchmark.h"

namespace {

using perf::Floor;
using perf::KiB;

constexpr uint32_t k64K = 64 * KiB;
constexpr uint32_t kPage = 128;
constexpr uint32_t kPages = k64K / kPage;

// --- The parts' datasheet times: their rows in sim/flash/*.cpp ---
constexpr double kSst39vf512ByteProgramUs = 14;  // SST39VF512 .byteProgramUs
constexpr double kM25p10PageProgramUs = 3000;    // M25P10 .programUs
constexpr double kM25p10ChipEraseMs = 1800;      // M25P10 .chipEraseMs

// --- The simulated PC's costs (DEVICES.md) ---
constexpr double kAccessUs = 0.25;   // a memory or port access
constexpr double kIoDelayUs = 1;     // a write to port EBh

// --- The bit-banged lines (the EEPROM access primitives) ---
// A bit sent: read, write and read back the lines, then a clock pulse
// (read, write, read back, read NV_PMC_ENABLE, write, read back, read
// NV_PMC_ENABLE): ten accesses. A bit received: one read and the pulse.
constexpr double kBitSentUs = 10 * kAccessUs;
constexpr double kBitReadUs = 8 * kAccessUs;
// Select: read, write, read back, one port EBh cycle; deselect: a cycle,
// read, write, read back, a cycle.
constexpr double kSelectUs = 3 * kAccessUs + kIoDelayUs;
constexpr double kDeselectUs = 3 * kAccessUs + 2 * kIoDelayUs;
constexpr double frameUs(int bytesSent, int bytesRead) {
    return kSelectUs + bytesSent * 8 * kBitSentUs + bytesRead * 8 * kBitReadUs + kDeselectUs;
}
// A status poll: 05h and one status byte.
constexpr double kStatusPollUs = frameUs(1, 1);
// Begin and end of a serial phase: read, write, read back each.
constexpr double kPhaseUs = 2 * 3 * kAccessUs;

// --- Waits of the NVIDIA flash ---
constexpr double kBlankWarningBeepMs = 60;  // before the erase and before the write
constexpr double kEraseBeepMs = 5;          // after each of the erase's ten dots
constexpr double kSuccessBeepMs = 10;
constexpr double kOneSecondMs = perf::refreshWaitUs(66666) / 1000;
constexpr double kFifthOfSecondMs = perf::refreshWaitUs(13333) / 1000;

// The whole 64 KB window read through the ROM window: the card's board
// variant, the compare, and the version and CRC read it once each.
constexpr int kWindowReads = 3;

// The card's BIOS and the file's: an NVIDIA chip's images of the same
// board variant, unlike each other in nearly every byte.
biosimage::Bytes nvBios(uint8_t fill) {
    biosimage::Image layout{.vendor = 0x10DE, .device = 0x0322, .partNumber = "",
                            .maker = biosimage::MakerBlock{.variant = perf::kBoardVariant}, .fill = fill};
    layout.patches.push_back({0x600, {0xFF, 0x7F, 0x4E, 0x56, 0x00, 0x01, 0, 0, 0, 0, 0x21, 0x20, 0x34, 0x04}});
    return biosimage::build(layout);
}

struct NvFlash {
    scenario::Directory dir{};
    biosimage::Bytes image = nvBios(0x5A);

    NvFlash(const char* eeprom, bool serial) {
        dir.write("machine.toml", std::string("[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n"
                                              "[card.nv]\neeprom = \"") +
                                      eeprom + "\"\nserial = " + (serial ? "true" : "false") +
                                      "\nimage = \"card0.rom\"\n");
        dir.write("new.rom", perf::text(image));
    }

    perf::Run run() const {
        std::string expected = perf::text(image);
        return {.arguments = {"-p", "new.rom"},
                .prepare = [](const scenario::Directory& d) { d.write("card0.rom", perf::text(nvBios(0xC3))); },
                .check = [expected](const scenario::Directory& d) { return perf::romHolds(d, "card0.rom", expected); }};
    }
};

void addCommonTerms(Floor& floor) {
    floor.add("the blank-screen beep before the write", kBlankWarningBeepMs)
        .add("a 64 KB read of the ROM window (card variant, compare, CRC)", k64K * kAccessUs / 1000, kWindowReads)
        .add("the closing beep", kSuccessBeepMs);
}

void BM_NvP_64K_SST39VF512_ParallelByte(benchmark::State& state) {
    NvFlash flash("SST39VF512", false);
    Floor floor(__func__);
    addCommonTerms(floor);
    floor.add("the blank-screen beep before the erase", kBlankWarningBeepMs)
        .add("3 s of quiet before the erase command", kOneSecondMs, 3)
        .add("the unpolled erase wait: 50 steps of 13333 toggles", kFifthOfSecondMs, 50)
        .add("a beep after each erase dot", kEraseBeepMs, 10)
        // The part is done within the 3 toggles after the data byte, so
        // the first read-back matches. The toggles keep their period: the
        // command and data writes and the read-back of one byte fall inside
        // the 4 toggles of the next, so a byte takes 4 toggle periods.
        .add("a byte: 4 toggles, the writes and the read-back inside them",
             std::max(perf::refreshWaitUs(3), kSst39vf512ByteProgramUs + 5 * kAccessUs) / 1000, k64K);
    perf::measure(state, flash.dir, flash.run(), floor);
}
BENCHMARK(BM_NvP_64K_SST39VF512_ParallelByte)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NvP_64K_M25P10_SerialPage(benchmark::State& state) {
    NvFlash flash("M25P10", true);
    Floor floor(__func__);
    addCommonTerms(floor);
    // Write enable and chip erase C7h, then 50 ms and a poll every 30 ms.
    floor.add("erase phase: two one-byte commands", (kPhaseUs + 2 * frameUs(1, 0)) / 1000)
        .add("chip erase, polled 50 ms after the command and every 30 ms",
             perf::polledUs(50000, kM25p10ChipEraseMs * 1000, 30000 + kStatusPollUs) / 1000)
        // Each page: write enable, page program with its address and 128
        // bytes, a 5 ms wait (longer than the page program), one poll, and
        // the 128 bytes read back through the window.
        .add("a page: write enable and page program frames",
             (kPhaseUs + frameUs(1, 0) + frameUs(4 + kPage, 0)) / 1000, kPages)
        .add("a page: 5 ms wait, then one status poll",
             (std::max(perf::refreshWaitUs(333), kM25p10PageProgramUs) + kStatusPollUs) / 1000, kPages)
        .add("a page: its 128 bytes read back", kPage * kAccessUs / 1000, kPages);
    perf::measure(state, flash.dir, flash.run(), floor);
}
BENCHMARK(BM_NvP_64K_M25P10_SerialPage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
