// The NVIDIA fault matrix: every fault a flash part or board can have,
// against every procedure group the NVIDIA flash programs with. A faulty
// part must never end in a success report: each cell checks the exit
// status, the whole console text (the failure the flash gives for that
// fault, and no "Flash Update Successful." after it), that the run ended
// within the time the procedure's own time-outs allow, and, for a power
// cut, that the ROM image left behind is whole.
//
// Some procedures carry on past each time-out (a serial part whose erase
// never ends is polled to its limit before every page or byte), so the
// cells flash an image of four pages (512 bytes) onto a card whose ROM has
// no maker block, which takes any image.
//
// `wel_stuck` applies to the serial parts only (a parallel part has no
// write enable latch). Cells marked Unnoticed are runs the flash reports as
// good although the part is faulty; each says why the procedure cannot see
// the fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nv_flash_machine.h"

namespace nvflash::nv_fault_matrix_test {

constexpr uint32_t kImageSize = 512;

// A small image: PCI data structure and Control Block inside its 512 bytes.
Bytes smallBios(uint8_t fill) {
    biosimage::Image layout{.size = kImageSize, .vendor = 0x10DE, .device = kDevice, .pcirOffset = 0x100,
                            .partNumber = "", .fill = fill};
    biosimage::Patch block = controlBlock();
    block.offset = 0x1A0;
    layout.patches.push_back(block);
    return biosimage::build(layout);
}
const Bytes kOld = smallBios(0xA5);
const Bytes kNew = smallBios(0x5A);

// Waits counted in refresh toggles (15 us each, n + 1 of them).
constexpr double toggleWaitMs(uint32_t us) { return (us / 15 + 1) * 0.015; }
// A status poll on the bit-banged lines is about 40 us of register
// accesses; 0.2 ms leaves room for the frames sent between the waits.
constexpr double kPollMs = 0.2;

struct Procedure {
    const char* name;
    Card card;
    std::string eepromLine;
    std::string busyLine;  // the identification of a part that reads as busy
    std::string erase;     // between the PCI ID check and "Writing Flash"
    double timeOutAllowanceMs;
    int dots = 1;          // of a good run: the byte procedures' first comes after 2048 bytes
};

std::vector<Procedure> procedures() {
    const std::string parallelBusy = "EEPROM man.ID,devcode (40,00) : Supported EEPROM not found.\n";
    const std::string serialBusy = "EEPROM man.ID,devcode (20,FF) : Supported EEPROM not found.\n";
    // The serial erase wait: 50 ms, then up to 999 polls 30 ms apart.
    const double eraseWaitMs = toggleWaitMs(50000) + 999 * toggleWaitMs(30000) + 1000 * kPollMs;
    // The wait after a status write or a page: 5 ms, then 999 polls 2 ms apart.
    const double pageWaitMs = toggleWaitMs(5000) + 999 * toggleWaitMs(2000) + 1000 * kPollMs;
    // After an auto-increment byte: 20 us, then 999 polls 2 us apart.
    const double byteWaitMs = 0.020 + 999 * 0.002 + 1000 * kPollMs;
    // The 45LF010's streamed status: up to 1000 bytes, 2 toggles apart.
    const double streamWaitMs = 1000 * (0.030 + kPollMs / 2);
    return {
        // A byte that does not read back gives up after 1000 checks 30 us apart.
        {"ParallelByte", {.eeprom = "SST39SF010"},
         "EEPROM man.ID,devcode (BF,B5) : SST 2.7-3.6V 39SF010 Flash EEPROM\n", parallelBusy, kChipErase, 30},
        // A page that never completes gives up after 1000 polls 0.2 ms apart.
        {"ParallelPage", {.eeprom = "SST29EE512", .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (BF,5D) : SST 5.0V-only 29EE512 Page Mode EEPROM\n", parallelBusy, kNoErase, 210},
        {"ParallelPageAfterErase", {.eeprom = "W29C011A"},
         "EEPROM man.ID,devcode (DA,C1) : WINBOND 5V W29C011A/W29EE011 Flash EEPROM\n", parallelBusy, kChipErase,
         210},
        // The status write and the erase waits, then a wait after each byte.
        {"SerialAutoIncrement", {.eeprom = "SST25VF512", .serial = true, .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n", serialBusy, "",
         pageWaitMs + eraseWaitMs + kImageSize * byteWaitMs, 0},
        // A streamed status read after the erase (then 0.1 s) and after each byte.
        {"Serial45", {.eeprom = "SST45LF010", .serial = true},
         "EEPROM man.ID,devcode (BF,42) : SST 2.7-3.6V 45LF010 Flash EEPROM\n", serialBusy, "",
         (kImageSize + 1) * streamWaitMs + toggleWaitMs(100000), 0},
        // The erase wait, then three attempts a page, each with its wait.
        {"SerialPageC7", {.eeprom = "Pm25LV512", .serial = true, .partSize = 64 * KiB},
         "EEPROM man.ID,devcode (9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n", serialBusy, "",
         eraseWaitMs + 4 * 3 * pageWaitMs},
        {"SerialPage62", {.eeprom = "AT25F1024", .serial = true},
         "EEPROM man.ID,devcode (1F,60) : Atmel S2.7-3.6V AT25F1024 Flash EEPROM\n", serialBusy, "",
         eraseWaitMs + 4 * 3 * pageWaitMs},
    };
}

enum class Outcome {
    Failure,    // the run must end in a failure report
    PowerCut,   // the machine loses power part-way
    Unnoticed,  // the flash cannot see the fault: a good report
};

// What follows "Checking for supported EEPROM...": the identification
// line of the procedure, then `result`, unless the identification itself
// is replaced.
enum class Identified { Yes, AsBusy, Not };

struct Cell {
    const char* procedure;
    const char* fault;
    Outcome outcome;
    std::string result;  // after the PCI ID check (or after the identification)
    int status;
    const char* why = "";
    Identified identified = Identified::Yes;
};

std::string repeat(const std::string& text, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

// The page-mode serial procedure's third attempt lists every byte of the
// page that reads back other than the file's.
std::string pageMismatches(const Bytes& reads, uint32_t page) {
    size_t differing = 0;
    for (uint32_t i = page * 128; i < page * 128 + 128; ++i) differing += reads[i] != kNew[i];
    return repeat("Mismatch in byte page-mode programming", differing);
}

const std::string kTimeout = "Exceeded maximum wait time to program a single page";

// A serial page part whose erase never ends: every wait runs out, nothing
// reads back but FFh. Each attempt is a progress step (a dot each 16th).
std::string pagesOfAHungPart() {
    const Bytes reads(kImageSize, 0xFF);
    std::string out = kTimeout;
    for (uint32_t page = 0; page < kImageSize / 128; ++page) {
        for (uint32_t attempt = 0; attempt < 3; ++attempt) out += ((page * 3 + attempt) % 16 == 0 ? "." : "") + kTimeout;
        out += pageMismatches(reads, page);
    }
    return out;
}

std::string pagesOfAPartIgnoringWrites() {
    std::string out = ".";
    for (uint32_t page = 0; page < kImageSize / 128; ++page) out += pageMismatches(kOld, page);
    return out;
}

Cell powerCut(const char* procedure, const char* fault) { return {procedure, fault, Outcome::PowerCut, "", 125}; }

std::vector<Cell> matrix() {
    const std::string writing = "Writing Flash with file new.rom.\n" + kBlank;
    const std::string tail = kCycleError + kFailed;
    const std::string byteFailed = "ERROR! Byte programming failed ... Aborting.\n" + tail;
    const std::string pageMiscompare = "\nError: Miscompare in 128 byte page-mode programming.\n"
                                       "ERROR! 128 byte Sector programming failed ... Aborting.\n" + tail;
    const std::string pageTimeout = "\nError: Exceeded Max wait time to program a single page: 195 msec\n"
                                    "ERROR! 128 byte Sector programming failed ... Aborting.\n" + tail;
    auto serialMiscompare = [&](int offset) {
        return "\nError: Miscompare in serial programming at offset " + std::to_string(offset) + ".\n" + tail;
    };
    const std::string notFound = "ERROR: Supported EEPROM not found.\n";
    const std::string noPins = "Error: Could not enable the PROM pins!\nError: accessing EEPROM\n";
    const char* stuck = "stuck = [0x0123]\n";
    const char* eraseHangs = "erase_hangs = true\n";
    const char* busy = "busy = true\n";
    const char* ignoreWrites = "ignore_writes = true\n";
    const char* unprotected = "unprotected_writes = true\n";
    const char* welStuck = "wel_stuck = true\n";
    const char* pinsStuck = "pins_stuck = true\n";
    const char* sendsItsCycles =
        "every program and erase the NVIDIA procedures send carries its command cycles or write enable, and "
        "nothing tests whether the part would take one without";
    const char* neverReadsTheLatch =
        "every program and erase is preceded by a write enable anyway, and nothing reads the latch back";
    const Outcome F = Outcome::Failure;
    const Outcome U = Outcome::Unnoticed;
    const Identified busyId = Identified::AsBusy, noId = Identified::Not;
    std::vector<Cell> cells;
    for (const char* p : {"ParallelByte", "ParallelPage", "ParallelPageAfterErase", "SerialAutoIncrement",
                          "Serial45", "SerialPageC7", "SerialPage62"}) {
        // A part whose every read is status answers no ID; pins that do not
        // switch on keep the card out of reach. Both before anything is written.
        cells.push_back({p, busy, F, notFound, 5, "", busyId});
        cells.push_back({p, pinsStuck, F, noPins, 6, "", noId});
        cells.push_back({p, unprotected, U, "", 0, sendsItsCycles});
    }
    // The erase of a parallel part is a fixed wait, never polled: a part
    // still erasing reads as status and its first byte does not program.
    for (const char* p : {"ParallelByte", "ParallelPageAfterErase"}) {
        std::string erase = kChipErase + writing;
        bool byte = std::string(p) == "ParallelByte";
        cells.push_back({p, stuck, F, erase + "." + (byte ? byteFailed : pageMiscompare), 1});
        cells.push_back({p, eraseHangs, F, erase + (byte ? byteFailed : pageTimeout), 1});
        // The erase is ignored too: bytes 0 to 2 are the same in both images.
        cells.push_back({p, ignoreWrites, F, erase + (byte ? "." + byteFailed : pageTimeout), 1});
    }
    const std::string page = kNoErase + writing;
    cells.push_back({"ParallelPage", stuck, F, page + "." + pageMiscompare, 1});
    cells.push_back({"ParallelPage", eraseHangs, U, "", 0, "the part erases each page itself; no erase is sent"});
    cells.push_back({"ParallelPage", ignoreWrites, F, page + pageTimeout, 1});
    // Auto-increment and 45LF010 bytes are read back after the last one.
    for (const char* p : {"SerialAutoIncrement", "Serial45"}) {
        cells.push_back({p, stuck, F, writing + serialMiscompare(0x123), 1});
        cells.push_back({p, eraseHangs, F, writing + repeat(kTimeout, kImageSize + 1) + serialMiscompare(0), 1});
        cells.push_back({p, ignoreWrites, F, writing + serialMiscompare(3), 1});
        cells.push_back({p, welStuck, U, "", 0, neverReadsTheLatch});
    }
    for (const char* p : {"SerialPageC7", "SerialPage62"}) {
        cells.push_back({p, stuck, F, writing + "." + "Mismatch in byte page-mode programming" + tail, 1});
        cells.push_back({p, eraseHangs, F, writing + pagesOfAHungPart() + tail, 1});
        cells.push_back({p, ignoreWrites, F, writing + pagesOfAPartIgnoringWrites() + tail, 1});
        cells.push_back({p, welStuck, U, "", 0, neverReadsTheLatch});
    }
    // Power cuts: in the ID cycles, in the erase, part-way through the
    // programming and near its end. A serial part counts every byte clocked
    // into it, the chip's own reads of the ROM window included: the card
    // check reads 64 KB (about 327,700 bytes) before anything is written.
    for (const char* cut : {"power_cut = 3\n", "power_cut = 12\n", "power_cut = 1000\n", "power_cut = 2055\n"})
        cells.push_back(powerCut("ParallelByte", cut));
    for (const char* cut : {"power_cut = 3\n", "power_cut = 100\n", "power_cut = 300\n", "power_cut = 528\n"})
        cells.push_back(powerCut("ParallelPage", cut));
    for (const char* cut : {"power_cut = 3\n", "power_cut = 12\n", "power_cut = 300\n", "power_cut = 534\n"})
        cells.push_back(powerCut("ParallelPageAfterErase", cut));
    for (const char* p : {"SerialAutoIncrement", "Serial45", "SerialPageC7", "SerialPage62"})
        for (const char* cut : {"power_cut = 100\n", "power_cut = 327720\n", "power_cut = 329000\n",
                                "power_cut = 331000\n", "power_cut = 334000\n"})
            cells.push_back(powerCut(p, cut));
    return cells;
}

// --- running a cell ---

struct CellRun {
    scenario::Result result;
    std::string rom;
    bool leftTemporary;
    uint64_t exitUs;
};

// The virtual time of the last "exit" event, or UINT64_MAX without one.
uint64_t exitTimeUs(const std::string& trace) {
    size_t at = trace.rfind("\"event\":\"exit\"");
    if (at == std::string::npos) return UINT64_MAX;
    size_t line = trace.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    size_t number = trace.find("\"t_us\":", line);
    if (number == std::string::npos || number > at) return UINT64_MAX;
    return std::strtoull(trace.c_str() + number + 7, nullptr, 10);
}

CellRun run(const Procedure& p, const std::string& fault) {
    scenario::Directory directory;
    Card card = p.card;
    card.rom = kOld;
    card.fault = fault;
    install(directory, card);
    directory.write("new.rom", text(kNew));
    CellRun outcome;
    outcome.result = directory.run({"--trace", "trace.jsonl", "-p", "new.rom"});
    outcome.rom = scenario::asPart(directory.read("card0.rom"), p.card.partSize);
    outcome.leftTemporary = directory.exists("card0.rom.tmp");
    outcome.exitUs = exitTimeUs(directory.read("trace.jsonl"));
    return outcome;
}

std::string consoleOf(const Procedure& p, const Cell& cell) {
    const std::string opened = startLines() + kChipLine + "Opened new.rom successfully.\nChecking for supported EEPROM...\n";
    switch (cell.identified) {
    case Identified::AsBusy: return opened + p.busyLine + cell.result;
    case Identified::Not: return opened + cell.result;
    case Identified::Yes: break;
    }
    return opened + p.eepromLine + kIdsMatch + cell.result;
}

using rommatch::wholeImage;

void PrintTo(const Procedure& p, std::ostream* out) { *out << p.name; }

class NvFaultMatrix : public ::testing::TestWithParam<Procedure> {};

TEST_P(NvFaultMatrix, EveryFaultEndsInItsFailureReport) {
    const Procedure& p = GetParam();
    const std::string oldRom = partContents(kOld, {}, p.card.partSize);
    const std::string newRom = partContents(p.erase == kNoErase ? kOld : Bytes{}, kNew, p.card.partSize);

    // The same machine without a fault flashes well: the failures below
    // are the faults' doing.
    CellRun good = run(p, "");
    const std::string goodConsole = startLines() + openLines("new.rom", p.eepromLine) + kIdsMatch + p.erase +
                                    writingLines("new.rom", p.dots) + successLines("new.rom", newRom, kImageSize);
    ASSERT_EQ(good.result.out, goodConsole);
    ASSERT_EQ(good.result.status, 0);
    ASSERT_TRUE(sameRom(good.rom, newRom));
    ASSERT_NE(good.exitUs, UINT64_MAX) << "no exit event in the trace";
    const uint64_t boundUs = 2 * good.exitUs + uint64_t(p.timeOutAllowanceMs * 1000);

    for (const Cell& cell : matrix()) {
        if (p.name != std::string(cell.procedure)) continue;
        const std::string what = std::string(p.name) + " with " + cell.fault;
        CellRun r = run(p, cell.fault);
        const std::string& out = r.result.out;
        EXPECT_EQ(r.result.status, cell.status) << what;
        EXPECT_LE(r.exitUs, boundUs) << what << ": longer than the procedure's time-outs allow";
        EXPECT_FALSE(r.leftTemporary) << what;
        EXPECT_EQ(r.rom.size(), p.card.partSize) << what;
        switch (cell.outcome) {
        case Outcome::Failure:
            EXPECT_EQ(out, consoleOf(p, cell)) << what;
            EXPECT_EQ(r.result.err, "") << what;
            EXPECT_NE(r.result.status, 0) << what;
            EXPECT_EQ(out.find("Flash Update Successful."), std::string::npos) << what;
            break;
        case Outcome::PowerCut:
            EXPECT_EQ(r.result.err, "tarnvel-sim: power cut\n") << what;
            // Up to the cut the console is a good run's, and no further.
            EXPECT_EQ(goodConsole.compare(0, out.size(), out), 0) << what << ": " << out;
            EXPECT_TRUE(wholeImage(r.rom, oldRom, newRom)) << what;
            break;
        case Outcome::Unnoticed:
            EXPECT_EQ(out, goodConsole) << what << " passes unnoticed: " << cell.why;
            EXPECT_EQ(r.result.err, "") << what;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, NvFaultMatrix, ::testing::ValuesIn(procedures()),
                         [](const ::testing::TestParamInfo<Procedure>& info) { return std::string(info.param.name); });

}  // namespace nvflash::nv_fault_matrix_test
