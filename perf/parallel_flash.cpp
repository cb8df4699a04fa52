// The flash command on parallel ROMs, each run whole in tarnvel-sim: "-p" of
// 64 KB onto a byte-programmed part (SST39VF512) and onto the A137h part
// (A290011, fixed erase wait), and "-pm" of 128 KB onto a page-write part
// programmed in segments (SST29EE010). Real time per run; counters: the
// virtual time, its floor and their ratio.
// Run: build/release/perf_parallel_flash
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "perf/sim_benchmark.h"

namespace {

using perf::Floor;
using perf::KiB;

// --- The parts' datasheet times: their rows in sim/flash/parallel_parts.cpp ---
constexpr double kSst39vf512ByteProgramUs = 14;  // SST39VF512 .byteProgramUs
constexpr double kSst39vf512ChipEraseMs = 70;    // SST39VF512 .chipEraseMs
constexpr double kA290011ByteProgramUs = 35;     // A290011 .byteProgramUs
constexpr double kA290011ChipEraseMs = 3000;     // A290011 .chipEraseMs
constexpr double kSst29ee010PageWriteMs = 5;     // SST29EE010 .pageWriteMs
constexpr uint32_t kSst29ee010PageSize = 128;    // SST29EE010 .pageSize, the rom line's segment size

// --- Waits of the flash command on a parallel ROM ---

// The command sets the card up for writing; its board-match test releases it
// and sets it up for reading; the command releases it at the end.
constexpr int kSetUps = 2, kReleases = 2;
// readFlashId: waitRefreshToggles(1) after entering and after leaving ID mode.
constexpr double kFlashIdReadUs = 2 * perf::refreshWaitUs(1);
// 300 ms before the lock test and 300 ms after it.
constexpr double kLockTestSettleMs = 300;
// Lock test: 250 ms after copying the ROM, one pause unit after each plain
// write (every third byte), 250 ms after the writes, and, when the ROM held,
// 100 ms before counting the equal bytes again.
constexpr double kLockCopySettleMs = 250, kLockWriteSettleMs = 250, kLockRecountMs = 100;
// Byte programming: 50 ms between the erase set-up and the erase command,
// 500 ms before the first erase check, then a check (an ID read) every 50 ms.
constexpr double kErasePauseMs = 50, kEraseSettleMs = 500, kEraseCheckStepMs = 50;
// A byte: waitRefreshToggles(3) after its write, then waitRefreshToggles(1)
// between read-back polls.
constexpr double kByteSettleUs = perf::refreshWaitUs(3), kByteReadBackStepUs = perf::refreshWaitUs(1);
// A137h: three waitRefreshToggles(66666) (about 3 s) before the erase
// commands, then ten dots of five waitRefreshToggles(13333) (about 10 s).
constexpr double kA137QuietMs = 3 * perf::refreshWaitUs(66666) / 1000;
constexpr double kA137EraseWaitMs = 10 * 5 * perf::refreshWaitUs(13333) / 1000;
// Segment programming: a count of the differing bytes, then 1 ms, until a
// count of 0 (whose 1 ms wait is still waited).
constexpr double kSegmentPollStepMs = 1;

void addCardWaits(Floor& floor) {
    floor.add("access set-ups, 30 ms each", perf::kSetUpSettleMs, kSetUps)
        .add("access releases, 30 ms each", perf::kReleaseSettleMs, kReleases)
        .add("identification: one ID read", kFlashIdReadUs / 1000);
}

void addLockTest(Floor& floor, uint32_t length) {
    floor.add("300 ms before and after the lock test", kLockTestSettleMs, 2)
        .add("lock test: 250 ms after the copy", kLockCopySettleMs)
        .add("lock test: a pause unit after every third byte's write", perf::kPauseUnitUs / 1000,
             std::ceil(length / 3.0))
        .add("lock test: 250 ms after the writes", kLockWriteSettleMs)
        .add("lock test: 100 ms before the second count (the ROM held)", kLockRecountMs);
}

// Erase by polling (every part but A137h) and byte programming of `bytes`.
void addPolledEraseAndBytes(Floor& floor, double chipEraseMs, double byteProgramUs, uint32_t bytes) {
    floor.add("50 ms between the erase command groups", kErasePauseMs)
        .add("chip erase: 500 ms, then whole 50 ms check steps",
             perf::polledUs(kEraseSettleMs * 1000, chipEraseMs * 1000, kEraseCheckStepMs * 1000) / 1000)
        .add("erase check: the ID read that finds the part", kFlashIdReadUs / 1000)
        .add("a byte: 4 toggles, then 2-toggle read-back steps",
             perf::polledUs(kByteSettleUs, byteProgramUs, kByteReadBackStepUs) / 1000, bytes);
}

// The card with its old BIOS, a 64 KB file to flash, and the flash command.
struct ParallelFlash {
    std::string part;
    uint32_t fileSize;
    std::vector<std::string> arguments;
    biosimage::Bytes image = perf::fileBios(0x5159, fileSize);
    scenario::Directory dir{};

    ParallelFlash(std::string partName, uint32_t size, std::vector<std::string> args)
        : part(std::move(partName)), fileSize(size), arguments(std::move(args)) {
        dir.write("machine.toml", perf::machineToml({{.flash = part}}));
        dir.write("vevederu.cfg", perf::kConfig);
        dir.write("new.rom", perf::text(image));
    }

    // Bytes the command reads from the file: its declared length.
    uint32_t length() const {
        biosimage::Image layout{.size = fileSize};
        return std::min<uint32_t>(layout.declaredLength(), fileSize);
    }

    perf::Run run() const {
        std::string expected = perf::text(image).substr(0, length());
        return {.arguments = arguments,
                .prepare = [](const scenario::Directory& d) { d.write("card0.rom", perf::text(perf::cardBios(0x5159))); },
                .check = [expected](const scenario::Directory& d) { return perf::romHolds(d, "card0.rom", expected); }};
    }
};

void BM_ParallelP_64K_SST39VF512_ByteProgram(benchmark::State& state) {
    ParallelFlash flash("SST39VF512", 64 * KiB, {"-p", "new.rom"});
    Floor floor(__func__);
    addCardWaits(floor);
    addPolledEraseAndBytes(floor, kSst39vf512ChipEraseMs, kSst39vf512ByteProgramUs,
                           perf::bytesToProgram(flash.image, 64 * KiB));
    addLockTest(floor, flash.length());
    perf::measure(state, flash.dir, flash.run(), floor);
}
BENCHMARK(BM_ParallelP_64K_SST39VF512_ByteProgram)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParallelP_64K_A290011_FixedEraseWait(benchmark::State& state) {
    ParallelFlash flash("A290011", 64 * KiB, {"-p", "new.rom"});
    Floor floor(__func__);
    addCardWaits(floor);
    floor.add("A137h: about 3 s of toggles before the erase commands", kA137QuietMs)
        .add("A137h: about 10 s of toggles, not polled, covering the chip erase",
             std::max(kA137EraseWaitMs, kA290011ChipEraseMs))
        .add("a byte: 4 toggles, then 2-toggle read-back steps",
             perf::polledUs(kByteSettleUs, kA290011ByteProgramUs, kByteReadBackStepUs) / 1000,
             perf::bytesToProgram(flash.image, 64 * KiB));
    addLockTest(floor, flash.length());
    perf::measure(state, flash.dir, flash.run(), floor);
}
BENCHMARK(BM_ParallelP_64K_A290011_FixedEraseWait)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParallelPm_128K_SST29EE010_Segments(benchmark::State& state) {
    ParallelFlash flash("SST29EE010", 128 * KiB, {"-pm", "0", "new.rom"});
    // A file above 64 KB is written as 128 KB, the image padded with FFh.
    constexpr uint32_t kWriteSize = 128 * KiB;
    Floor floor(__func__);
    addCardWaits(floor);
    floor.add("a segment: pause units after its commands and each of its bytes",
              (1 + kSst29ee010PageSize) * perf::kProgramDelayUnits * perf::kPauseUnitUs / 1000,
              kWriteSize / kSst29ee010PageSize)
        .add("a segment: page write, in whole 1 ms poll steps",
             perf::polledUs(0, kSst29ee010PageWriteMs * 1000, kSegmentPollStepMs * 1000) / 1000,
             kWriteSize / kSst29ee010PageSize)
        .add("a segment: the poll step whose count confirms it", kSegmentPollStepMs,
             kWriteSize / kSst29ee010PageSize);
    addLockTest(floor, flash.length());
    perf::measure(state, flash.dir, flash.run(), floor);
}
BENCHMARK(BM_ParallelPm_128K_SST29EE010_Segments)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
