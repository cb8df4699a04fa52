// The flash command on 64 KB serial ROMs behind the chip's serial ROM
// controller, one benchmark a programming procedure (Atmel AT25F512, ST
// M25P05, SST25VF512, Pm25LV512, and the controller's own protocol for ROM
// type 13), and the adapter list on a machine of four cards (two parallel
// ROMs, two serial ones), each run whole in tarnvel-sim. Real time per run;
// counters: the virtual time, its floor and their ratio, and the time the
// run must spend reading the serial part back (reads_ms) with the ratio to
// the floor plus that time.
// Run: build/release/perf_serial_flash
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "perf/sim_benchmark.h"

namespace {

using perf::Floor;
using perf::KiB;

// --- The parts' datasheet times: their rows in sim/flash/spi_parts.cpp ---
constexpr double kAt25f512ProgramUsPerByte = 75;  // AT25F512 .programUsPerByte
constexpr double kAt25f512ChipEraseMs = 1500;     // AT25F512 .chipEraseMs
constexpr double kM25p05PageProgramMs = 3;        // M25P05 .programUs
constexpr double kM25p05ChipEraseMs = 1500;       // M25P05 .chipEraseMs
constexpr double kSst25vf512ByteProgramUs = 14;   // SST25VF512 .programUs (its status write takes no time)
constexpr double kSst25vf512ChipEraseMs = 70;     // SST25VF512 .chipEraseMs
constexpr double kPm25lv512PageProgramMs = 1.5;   // Pm25LV512 .programUs (a page is 256 bytes)
constexpr double kPm25lv512ChipEraseMs = 80;      // Pm25LV512 .chipEraseMs

// --- The serial bus, as the simulated controller drives it (DEVICES.md) ---

// A status poll step is one read status frame: opcode and status byte,
// shifted at 0.4 us a byte.
constexpr double kStatusPollStepUs = 2 * 0.4;
// A poll of the controller's busy flags is a register read: no frame, no wait.
constexpr double kControllerPollStepUs = 0;
// A window byte read is a READ frame (opcode, three address bytes, the byte)
// at 0.4 us a byte, after the 0.25 us of the memory access.
constexpr double kSerialReadUs = 0.25 + 5 * 0.4;

// --- Waits of the flash command's serial branch ---

// The board-match test sets the card up for reading and releases it; the
// branch sets it up for writing and releases it at the end.
constexpr int kSetUps = 2, kReleases = 2;
// Page procedures: 10 ms between choosing the erase opcode and sending it;
// before a burst whose write enable latch is clear, 1 ms before the write
// enable (the part clears the latch after every program, so every burst);
// Pm25LV parts: waitRefreshToggles(6667) after the erase.
constexpr double kEraseCommandWaitMs = 10, kBurstWriteEnableWaitMs = 1;
constexpr double kPmEraseSettleUs = perf::refreshWaitUs(6667);
constexpr uint32_t kPageBurst = 128, kNativeBurst = 256;
// Every program procedure ends with a 10 ms wait.
constexpr double kProgramEndWaitMs = 10;

// The card-side board-match search reads up to the variant byte of the
// card's maker block (builder default place 400h, byte 14).
constexpr uint32_t kMakerSearchReadBytes = biosimage::kMakerBlockOffset + 15;

constexpr uint32_t k64K = 64 * KiB;

void addCommandWaits(Floor& floor) {
    floor.add("access set-ups, 30 ms each", perf::kSetUpSettleMs, kSetUps)
        .add("access releases, 30 ms each", perf::kReleaseSettleMs, kReleases);
}

// A page procedure on a 64 KB part (its erase, its 128-byte bursts).
Floor pageFloor(const char* title, double chipEraseMs, double burstProgramMs, bool pmSettle) {
    Floor floor(title);
    addCommandWaits(floor);
    floor.add("10 ms before the erase command", kEraseCommandWaitMs)
        .add("chip erase, polled by status reads",
             perf::polledUs(0, chipEraseMs * 1000, kStatusPollStepUs) / 1000);
    if (pmSettle) floor.add("Pm25LV: 6667 toggles after the erase", kPmEraseSettleUs / 1000);
    floor.add("a burst: 1 ms before its write enable", kBurstWriteEnableWaitMs, k64K / kPageBurst)
        .add("a burst: page program, polled by status reads",
             perf::polledUs(0, burstProgramMs * 1000, kStatusPollStepUs) / 1000, k64K / kPageBurst)
        .add("10 ms after programming", kProgramEndWaitMs);
    return floor;
}

// The bytes read back: the maker block search, the blank check after the
// erase, each burst's comparison and the final verification.
double pageReadsMs(bool blankCheck) {
    return (kMakerSearchReadBytes + (blankCheck ? 3 : 2) * k64K) * kSerialReadUs / 1000;
}

// A card strapped for a serial ROM with its old BIOS (or erased), the
// file's 64 KB BIOS, and "-p".
struct SerialFlash {
    scenario::Directory dir{};
    biosimage::Bytes image = perf::fileBios(0x5159, k64K);
    bool erased;

    SerialFlash(unsigned romType, const std::string& part, std::string ati = "", bool erasedPart = false)
        : erased(erasedPart) {
        dir.write("machine.toml", perf::machineToml({{.romType = romType, .flash = part, .ati = std::move(ati)}}));
        dir.write("vevederu.cfg", perf::kConfig);
        dir.write("new.rom", perf::text(image));
    }

    perf::Run run() const {
        std::string expected = perf::text(image);
        bool blank = erased;
        return {.arguments = {"-p", "new.rom"},
                .prepare =
                    [blank](const scenario::Directory& d) {
                        d.write("card0.rom", blank ? std::string() : perf::text(perf::cardBios(0x5159)));
                    },
                .check = [expected](const scenario::Directory& d) { return perf::romHolds(d, "card0.rom", expected); }};
    }
};

void BM_SerialP_64K_AT25F512_Atmel(benchmark::State& state) {
    SerialFlash flash(9, "AT25F512");
    perf::measure(state, flash.dir, flash.run(),
                  pageFloor(__func__, kAt25f512ChipEraseMs, kAt25f512ProgramUsPerByte * kPageBurst / 1000, false),
                  pageReadsMs(true));
}
BENCHMARK(BM_SerialP_64K_AT25F512_Atmel)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialP_64K_M25P05_St(benchmark::State& state) {
    SerialFlash flash(6, "M25P05");
    perf::measure(state, flash.dir, flash.run(),
                  pageFloor(__func__, kM25p05ChipEraseMs, kM25p05PageProgramMs, false), pageReadsMs(true));
}
BENCHMARK(BM_SerialP_64K_M25P05_St)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialP_64K_Pm25LV512_Pm(benchmark::State& state) {
    SerialFlash flash(10, "Pm25LV512");
    perf::measure(state, flash.dir, flash.run(),
                  pageFloor(__func__, kPm25lv512ChipEraseMs, kPm25lv512PageProgramMs, true), pageReadsMs(true));
}
BENCHMARK(BM_SerialP_64K_Pm25LV512_Pm)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialP_64K_SST25VF512_Sst(benchmark::State& state) {
    // The part powers up block-protected: the procedure clears the
    // protection first (EWSR, WRSR; no busy time), then erases.
    SerialFlash flash(7, "SST25VF512");
    Floor floor(__func__);
    addCommandWaits(floor);
    floor.add("chip erase, polled by status reads",
              perf::polledUs(0, kSst25vf512ChipEraseMs * 1000, kStatusPollStepUs) / 1000)
        .add("a byte: byte program, waited for on the controller's busy flag",
             perf::polledUs(0, kSst25vf512ByteProgramUs, kControllerPollStepUs) / 1000, k64K)
        .add("10 ms after programming", kProgramEndWaitMs);
    perf::measure(state, flash.dir, flash.run(), floor, pageReadsMs(true));
}
BENCHMARK(BM_SerialP_64K_SST25VF512_Sst)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialP_64K_RomType13_Native(benchmark::State& state) {
    // A Pm25LV512 answering with a device code no table holds is ROM type
    // 13, programmed with the controller's own protocol, which does not
    // erase: the part is blank, so its ROM has no maker block to find.
    SerialFlash flash(10, "Pm25LV512", "id = [0x9D, 0x7D]\n", true);
    Floor floor(__func__);
    addCommandWaits(floor);
    floor.add("a 256-byte burst: page program, waited for on the controller's busy flag",
              perf::polledUs(0, kPm25lv512PageProgramMs * 1000, kControllerPollStepUs) / 1000, k64K / kNativeBurst)
        .add("10 ms after programming", kProgramEndWaitMs);
    // The search reads every place a block could start; then each burst's
    // comparison and the final verification.
    double readsMs = (65521 + 3 + 2 * k64K) * kSerialReadUs / 1000;
    perf::measure(state, flash.dir, flash.run(), floor, readsMs);
}
BENCHMARK(BM_SerialP_64K_RomType13_Native)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The adapter list ---

// Parallel rows: the ID read, and the lock test over 10000h bytes (250 ms
// after the copy, a pause unit after every third byte's write, 250 ms after
// the writes, 100 ms before the second count of a ROM that held).
constexpr double kFlashIdReadUs = 2 * perf::refreshWaitUs(1);
constexpr uint32_t kParallelLockLength = 0x10000;
constexpr double kLockCopySettleMs = 250, kLockWriteSettleMs = 250, kLockRecountMs = 100;
// Serial rows: the lock probe waits 10 ms after copying the ROM and 10 ms
// before comparing it; on a chip other than 5157h and 4C57h it copies,
// writes and compares the whole 128 KB window.
constexpr double kProbeCopySettleMs = 10, kProbeCompareSettleMs = 10;
constexpr uint32_t kSerialLockLength = 0x20000;

void BM_ListAdapters_FourCards(benchmark::State& state) {
    scenario::Directory dir;
    const std::vector<perf::Card> cards = {
        {.at = "01:00.0", .flash = "SST39VF010", .image = "card0.rom"},
        {.at = "02:00.0", .flash = "SST29EE010", .image = "card1.rom", .bootDisplay = false},
        {.at = "03:00.0", .device = 0x5B60, .romType = 6, .flash = "M25P05", .image = "card2.rom",
         .bootDisplay = false, .link = "pcie"},  // the SPI lock test
        {.at = "04:00.0", .device = 0x5B60, .romType = 10, .flash = "Pm25LV512", .image = "card3.rom",
         .bootDisplay = false, .link = "pcie"},  // the controller's own lock test
    };
    dir.write("machine.toml", perf::machineToml(cards));
    dir.write("vevederu.cfg", perf::kConfig);
    for (const perf::Card& card : cards) dir.write(card.image, perf::text(perf::cardBios(card.device)));

    constexpr int kParallelRows = 2, kSerialRows = 2;
    Floor floor(__func__);
    floor.add("parallel rows: access set-up", perf::kSetUpSettleMs, kParallelRows)
        .add("parallel rows: one ID read", kFlashIdReadUs / 1000, kParallelRows)
        .add("parallel rows: lock test, 250 ms after the copy", kLockCopySettleMs, kParallelRows)
        .add("parallel rows: lock test, a pause unit after every third byte's write", perf::kPauseUnitUs / 1000,
             kParallelRows * std::ceil(kParallelLockLength / 3.0))
        .add("parallel rows: lock test, 250 ms after the writes", kLockWriteSettleMs, kParallelRows)
        .add("parallel rows: lock test, 100 ms before the second count", kLockRecountMs, kParallelRows)
        .add("parallel rows: access release", perf::kReleaseSettleMs, kParallelRows)
        .add("serial rows: access set-up and release to identify the part",
             perf::kSetUpSettleMs + perf::kReleaseSettleMs, kSerialRows)
        .add("serial rows: lock probe's own access set-up and release",
             perf::kSetUpSettleMs + perf::kReleaseSettleMs, kSerialRows)
        .add("serial rows: lock probe, 10 ms after the copy and 10 ms before the comparison",
             kProbeCopySettleMs + kProbeCompareSettleMs, kSerialRows);
    // The serial lock probes read the window twice: the copy and the comparison.
    double readsMs = kSerialRows * 2.0 * kSerialLockLength * kSerialReadUs / 1000;
    perf::Run run{.arguments = {"-i"}};
    perf::measure(state, dir, run, floor, readsMs);
}
BENCHMARK(BM_ListAdapters_FourCards)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
