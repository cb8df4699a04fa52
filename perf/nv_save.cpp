// "-s" on NVIDIA boards, each run whole in tarnvel-sim: a 64 KB parallel
// ROM (SST29EE512) and a 128 KB serial part (M25P10) whose BIOS declares
// the most a length byte can (FFh: 130,560 bytes). Both read the ROM through
// the chip's ROM window; only the serial board's identification uses the
// bit-banged lines. Real time per run (goal: under 50 ms each); counters:
// the virtual time, its floor and their ratio.
// Run: build/release/perf_nv_save
#include <benchmark/benchmark.h>

#include <string>

#include "perf/sim_benchmark.h"

namespace {

using perf::Floor;

constexpr double kAccessUs = 0.25;        // one bus access on the simulated PC
constexpr double kInterruptUs = 1;        // one software interrupt
constexpr double kDelayPortWriteUs = 1;   // a write of 00h to port EBh
// Searched rows of the chip table up to and including 0322h (row 137): one
// PCI BIOS find-device call each.
constexpr double kFindCalls = 129;

// Register accesses of the bit-banged lines: a sent bit is a read-modify-
// write with read-back and a clock pulse (10 accesses); a received bit is a
// read and a clock pulse (8).
constexpr double kSentBitAccesses = 10, kReadBitAccesses = 8;

std::string machine(const char* eeprom, bool serial) {
    return std::string("[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n[card.nv]\neeprom = \"") +
           eeprom + "\"\nserial = " + (serial ? "true" : "false") + "\nimage = \"card0.rom\"\n";
}

biosimage::Bytes nvBios(uint32_t size, uint8_t lengthByte) {
    biosimage::Image layout{.size = size, .vendor = 0x10DE, .device = 0x0322, .partNumber = "", .fill = 0xC3};
    layout.lengthByte = lengthByte;
    layout.maker = biosimage::MakerBlock{.variant = 1};
    layout.controlBlock = biosimage::ControlBlock{};
    return biosimage::build(layout);
}

Floor saveFloor(const char* title, uint32_t romBytes) {
    Floor floor(title);
    floor.add("PCI BIOS find-device calls in table order", kInterruptUs / 1000, kFindCalls)
        .add("ROM window reads of the copy", kAccessUs / 1000, romBytes);
    return floor;
}

void run(benchmark::State& state, const char* eeprom, bool serial, uint32_t partSize, uint8_t lengthByte,
         Floor floor) {
    scenario::Directory dir;
    const std::string bios = perf::text(nvBios(partSize, lengthByte));
    const std::string saved = bios.substr(0, uint32_t(lengthByte) * 512);
    dir.write("machine.toml", machine(eeprom, serial));
    dir.write("card0.rom", bios);
    perf::Run save{.arguments = {"-s", "saved.rom"},
                   .prepare = [](const scenario::Directory& d) { d.write("saved.rom", ""); },
                   .check = [saved](const scenario::Directory& d) {
                       return d.read("saved.rom") == saved ? std::string() : "saved.rom is not the ROM";
                   }};
    perf::measure(state, dir, save, floor);
}

void BM_NvSave_64K_Parallel(benchmark::State& state) {
    Floor floor = saveFloor(__func__, 65536);
    // JEDEC software ID: a refresh-toggle wait after entering and after leaving it.
    floor.add("ID mode settle waits", perf::refreshWaitUs(1) / 1000, 2);
    run(state, "SST29EE512", false, 64 * perf::KiB, 0x80, floor);
}
BENCHMARK(BM_NvSave_64K_Parallel)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NvSave_128K_Serial(benchmark::State& state) {
    Floor floor = saveFloor(__func__, 0xFF * 512);
    // 15h (one opcode, two bytes read), then ABh (opcode, three address
    // bytes, two bytes read): the M25P10 answers only the second.
    floor.add("port EBh delays of two serial commands", kDelayPortWriteUs / 1000, 6)
        .add("bit-banged bits sent", kSentBitAccesses * kAccessUs / 1000, 8 + 32)
        .add("bit-banged bits read", kReadBitAccesses * kAccessUs / 1000, 16 + 16);
    run(state, "M25P10", true, 128 * perf::KiB, 0xFF, floor);
}
BENCHMARK(BM_NvSave_128K_Serial)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
