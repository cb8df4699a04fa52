// The fault matrix: every fault a flash part can have, against every
// procedure the flash command programs with. A faulty part must never end
// in a success report: each cell checks the exit status, the whole console
// text (the failure the command gives for that fault, and no "bytes
// verified." or "Flash ROM is locked." after it), that the run ended within
// the time the procedure's own time-outs allow, and, for a power cut, that
// the ROM image left behind is whole.
//
// Faults that apply nowhere here: `wel_stuck` is an SPI part's (a parallel
// part has no write enable latch), `pins_stuck` an NVIDIA card's.
//
// Cells marked Unnoticed are runs the command reports as good although the
// part is faulty; each says why the procedure cannot see the fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flash_machine.h"
#include "serial_flash_machine.h"

namespace {

using machinefile::KiB;

// What the part holds when the run starts.
enum class Start {
    OldBios,     // the card's own BIOS, unlike the file's in nearly every byte
    Erased,      // FFh throughout
    HoldsImage,  // the file's image already
};

// The card's first lines: its part number is missing when the ROM window
// shows status bytes instead of the BIOS.
enum class CardRom { Readable, Unreadable };

// One way of programming the part. A cell's run may take as long as a good
// run twice over (the lock test of a parallel part that took its plain
// writes puts the ROM back by programming it once more) plus
// `timeOutAllowanceMs`: the longest time-out of the procedure that can end
// the run, each one-off wait a failure adds, and the write-disable check
// that follows a failed serial write.
struct Procedure {
    const char* name;
    bool serial;
    flashtest::Card parallelCard{};
    serialflash::Card serialCard{};
    biosimage::Bytes file;
    std::vector<std::string> arguments;
    uint32_t partSize;
    uint32_t timeOutAllowanceMs;
    Start start = Start::OldBios;  // of a good run
    std::string lead{};            // the lines between the checks and the result
    std::string success{};         // the result lines of a good run
};

const std::string kVerified64K = "65536 of 65536 bytes verified.\n";

// Every serial procedure: the identification waits up to 5000 ms for the
// part to come ready, and the write-disable check after a failed write may
// spend 1000 ms on the controller and 1000 ms on the status.
constexpr uint32_t kSerialFixedMs = 5000 + 1000 + 1000;

std::vector<Procedure> procedures() {
    using flashtest::flashType;
    using flashtest::successLines;
    const biosimage::Bytes serialImage = serialflash::bios(0x5159, 64 * KiB);
    const biosimage::Bytes oldSerial = serialflash::oldBios(0x5159);
    return {
        // Erase polled with ID reads for 10000 ms after 50 + 500 ms of waits
        // and 50 ms between reads; a byte that does not read back gives up
        // after 1000 double refresh toggles (30 ms).
        {.name = "Byte",
         .serial = false,
         .parallelCard = {.rom = flashtest::cardBios()},
         .file = flashtest::fileBios(),
         .arguments = {"-p", "new.rom"},
         .partSize = 128 * KiB,
         .timeOutAllowanceMs = 50 + 500 + 10000 + 50 + 30,
         .lead = flashType(0xD5BF, "SST39VF010"),
         .success = successLines(65536, true)},
        // Every unconfirmed segment costs 1000 ms, three times in a run
        // (repeat 3), and as often again when the lock test's restore
        // programs the part a second time.
        {.name = "Segment",
         .serial = false,
         .parallelCard = {.flash = "SST29EE010", .rom = flashtest::cardBios()},
         .file = flashtest::fileBios(),
         .arguments = {"-p", "new.rom"},
         .partSize = 128 * KiB,
         .timeOutAllowanceMs = 2 * 3 * 1000,
         .lead = "THIS IS SEGMENT PROGRAM" + flashType(0x07BF, "SST29EE010"),
         .success = successLines(65536, true)},
        // The erase gets a fixed 3 s + 10 s, part of every good run; only
        // the 30 ms of a byte that does not read back is added.
        {.name = "A137",
         .serial = false,
         .parallelCard = {.flash = "A290011", .rom = flashtest::cardBios()},
         .file = flashtest::fileBios(),
         .arguments = {"-p", "new.rom"},
         .partSize = 128 * KiB,
         .timeOutAllowanceMs = 30,
         .lead = "Please wait ..........\n" + flashType(0xA137, "A290011"),
         .success = successLines(65536, true)},
        // As the byte procedure, with 500 ms for a byte that does not read back.
        {.name = "Complemented",
         .serial = false,
         .parallelCard = {.device = 0x514C, .wiring = "inverted", .rom = flashtest::cardBios(0x514C)},
         .file = flashtest::fileBios(0x514C),
         .arguments = {"-nw", "-pi", "new.rom"},
         .partSize = 128 * KiB,
         .timeOutAllowanceMs = 50 + 500 + 10000 + 50 + 500,
         .lead = "R200 Parallel ROM: TVO/DVO inverted.\n" + flashType(0xD5BF, "SST39VF010"),
         .success = successLines(65536, false)},
        // Page parts: the erase poll and the waits after each burst give up
        // after 600000 ms, the controller waits after 2000 ms; one of them
        // ends the run.
        {.name = "Atmel",
         .serial = true,
         .serialCard = {.romType = 9, .flash = "AT25F512", .rom = oldSerial},
         .file = serialImage,
         .arguments = {"-p", "new.rom"},
         .partSize = 64 * KiB,
         .timeOutAllowanceMs = kSerialFixedMs + 600000,
         .lead = "Flash type = AT25F512\n",
         .success = kVerified64K},
        {.name = "St",
         .serial = true,
         .serialCard = {.romType = 6, .flash = "M25P05", .rom = oldSerial},
         .file = serialImage,
         .arguments = {"-p", "new.rom"},
         .partSize = 64 * KiB,
         .timeOutAllowanceMs = kSerialFixedMs + 600000,
         .lead = "Flash type = ST M25P05\n",
         .success = kVerified64K},
        // The SST procedure polls its erase for 10000 ms, but each byte's
        // waits give up after 600000 ms.
        {.name = "Sst",
         .serial = true,
         .serialCard = {.romType = 7, .flash = "SST25VF512", .rom = oldSerial},
         .file = serialImage,
         .arguments = {"-p", "new.rom"},
         .partSize = 64 * KiB,
         .timeOutAllowanceMs = kSerialFixedMs + 600000,
         .lead = "Flash type = SST 25VF512\n",
         .success = kVerified64K},
        {.name = "Pm",
         .serial = true,
         .serialCard = {.romType = 10, .flash = "Pm25LV512", .rom = oldSerial},
         .file = serialImage,
         .arguments = {"-p", "new.rom"},
         .partSize = 64 * KiB,
         .timeOutAllowanceMs = kSerialFixedMs + 600000,
         .lead = "Flash type = Pm25LV512\n",
         .success = kVerified64K},
        // The controller's own protocol: no erase, so a good run needs a
        // blank part; every wait gives up after 2000 ms. The part answers
        // with a device no table holds: ROM type 13.
        {.name = "Native",
         .serial = true,
         .serialCard = {.romType = 10, .flash = "Pm25LV512", .ati = "id = [0x9D, 0x7D]\n"},
         .file = serialImage,
         .arguments = {"-p", "new.rom"},
         .partSize = 64 * KiB,
         .timeOutAllowanceMs = kSerialFixedMs + 2000,
         .start = Start::Erased,
         .lead = "Flash type = No ROM\n",
         .success = kVerified64K},
    };
}

enum class Outcome {
    Failure,    // the run must end in a failure report
    PowerCut,   // the machine loses power part-way
    Unnoticed,  // the command cannot see the fault: a good report
};

struct Cell {
    const char* procedure;
    const char* fault;       // the [card.fault] lines
    Outcome outcome;
    std::string result;      // the console after the procedure's checks
    int status;
    const char* why = "";    // for an Unnoticed cell: why the command cannot see the fault
    Start start = Start::OldBios;
    CardRom cardRom = CardRom::Readable;
    std::vector<std::string> switches{};
};

Cell powerCut(const char* procedure, const char* fault) { return {procedure, fault, Outcome::PowerCut, "", 125}; }

std::vector<Cell> matrix() {
    const std::vector<Procedure> all = procedures();
    auto lead = [&](const char* name) {
        for (const Procedure& p : all)
            if (std::string(p.name) == name) return p.lead;
        return std::string();
    };
    const std::string byte = lead("Byte"), segment = lead("Segment"), a137 = lead("A137");
    const std::string complemented = lead("Complemented");
    const std::string r200 = "R200 Parallel ROM: TVO/DVO inverted.\n";
    const std::string pnRefused = "\nError: BIOS P/N doesn't match.\nUse '-f' to force flashing.\n";
    const std::string& reported = flashtest::kErrorLine;  // "-pi" goes through the result reporting
    const std::string atmel = lead("Atmel"), st = lead("St"), sst = lead("Sst"), pm = lead("Pm");
    const std::string native = lead("Native");
    const char* stuck = "stuck = [0x1234]\n";
    const char* eraseHangs = "erase_hangs = true\n";
    const char* busy = "busy = true\n";
    const char* ignoreWrites = "ignore_writes = true\n";
    const char* unprotected = "unprotected_writes = true\n";
    const char* welStuck = "wel_stuck = true\n";
    const char* noSerialLockTest =
        "the serial branch runs no lock test: every write it sends comes with a write enable, so a part "
        "that would take one without is never found out";
    const Outcome F = Outcome::Failure;
    const Outcome U = Outcome::Unnoticed;
    return {
        // Byte programming after a polled chip erase (SST39VF010).
        {"Byte", stuck, F, byte + "Write Error 12: 4660 of 65536 bytes written\n", 1},
        {"Byte", eraseHangs, F, byte + "Write Error 11: 0 of 65536 bytes written\n", 1},
        // The window shows status bytes: no part number on the card.
        {"Byte", busy, F, pnRefused, 1, "", Start::OldBios, CardRom::Unreadable},
        {"Byte", busy, F, "Flash type unknown.1\n", 1, "", Start::OldBios, CardRom::Unreadable, {"-f"}},
        // The erase is ignored, so the first byte the image changes fails.
        {"Byte", ignoreWrites, F, byte + "Write Error 12: 3 of 65536 bytes written\n", 1},
        {"Byte", ignoreWrites, U, byte + "Rom already programmed.\n", 2,
         "the ROM holds the image already, so nothing is written", Start::HoldsImage},
        {"Byte", unprotected, F, byte + "65536 of 65536 bytes written\nFlash ROM is unlocked.\n", 1},
        powerCut("Byte", "power_cut = 3\n"),       // in the ID command cycles
        powerCut("Byte", "power_cut = 12\n"),      // the chip erase command: the part is blank, erasing
        powerCut("Byte", "power_cut = 140000\n"),  // about half of the bytes programmed
        powerCut("Byte", "power_cut = 262160\n"),  // the last byte being programmed
        powerCut("Byte", "power_cut = 284000\n"),  // near the end of the lock test's plain writes

        // Segments of a page-write part (SST29EE010).
        {"Segment", stuck, F, segment + "Write Error 01: 4608 of 65536 bytes written\n", 1},
        {"Segment", eraseHangs, U, segment + flashtest::successLines(65536, true), 0,
         "the part erases each page itself as it writes it; no erase command is ever sent"},
        {"Segment", busy, F, pnRefused, 1, "", Start::OldBios, CardRom::Unreadable},
        {"Segment", busy, F, "Flash type unknown.1\n", 1, "", Start::OldBios, CardRom::Unreadable, {"-f"}},
        {"Segment", ignoreWrites, F, segment + "Write Error 01: 0 of 65536 bytes written\n", 1},
        {"Segment", unprotected, F, segment + "65536 of 65536 bytes written\nFlash ROM is unlocked.\n", 1},
        powerCut("Segment", "power_cut = 3\n"),      // in the ID command cycles
        powerCut("Segment", "power_cut = 200\n"),    // loading the second page
        powerCut("Segment", "power_cut = 33600\n"),  // about half of the pages written
        powerCut("Segment", "power_cut = 67070\n"),  // loading the last page
        powerCut("Segment", "power_cut = 88900\n"),  // near the end of the lock test

        // A137h: a fixed wait instead of an erase poll (A290011).
        {"A137", stuck, F, a137 + "Write Error 12: 4660 of 65536 bytes written\n", 1},
        // The wait ends with the part still erasing: the first byte reads status.
        {"A137", eraseHangs, F, a137 + "Write Error 12: 0 of 65536 bytes written\n", 1},
        {"A137", busy, F, pnRefused, 1, "", Start::OldBios, CardRom::Unreadable},
        {"A137", busy, F, "Flash type unknown.1\n", 1, "", Start::OldBios, CardRom::Unreadable, {"-f"}},
        {"A137", ignoreWrites, F, a137 + "Write Error 12: 3 of 65536 bytes written\n", 1},
        {"A137", unprotected, F, a137 + "65536 of 65536 bytes written\nFlash ROM is unlocked.\n", 1},
        powerCut("A137", "power_cut = 3\n"),       // in the ID command cycles
        powerCut("A137", "power_cut = 12\n"),      // the chip erase command, before the fixed wait
        powerCut("A137", "power_cut = 140000\n"),  // about half of the bytes programmed
        powerCut("A137", "power_cut = 262150\n"),  // among the last bytes
        powerCut("A137", "power_cut = 284000\n"),  // near the end of the lock test

        // Complemented bytes on the R200's inverted ROM lines ("-pi").
        {"Complemented", stuck, F, complemented + "Write Error 12: 4660 of 65536 bytes written\n" + reported, 1},
        {"Complemented", eraseHangs, F, complemented + "Write Error 11: 0 of 65536 bytes written\n" + reported, 1},
        {"Complemented", busy, F, pnRefused + reported, 1, "", Start::OldBios, CardRom::Unreadable},
        {"Complemented", busy, F, r200 + "Flash type unknown.1\n" + reported, 1, "", Start::OldBios,
         CardRom::Unreadable, {"-f"}},
        {"Complemented", ignoreWrites, F, complemented + "Write Error 12: 3 of 65536 bytes written\n" + reported, 1},
        {"Complemented", unprotected, U, complemented + flashtest::successLines(65536, false), 0,
         "the lock test writes each byte's complement, and the inverted data lines complement it again: the "
         "part receives the byte it holds, and old AND old changes nothing"},
        powerCut("Complemented", "power_cut = 3\n"),       // in the ID command cycles
        powerCut("Complemented", "power_cut = 12\n"),      // the chip erase command
        powerCut("Complemented", "power_cut = 140000\n"),  // about half of the bytes programmed
        powerCut("Complemented", "power_cut = 262160\n"),  // the last byte being programmed
        powerCut("Complemented", "power_cut = 284000\n"),  // near the end of the lock test

        // Serial parts. A serial part counts every byte clocked into it,
        // reads as much as writes: the board match reads the whole ROM
        // first (about 327680 bytes), the blank check and the final verify
        // as much again.
        // The stuck byte keeps its old value through the erase.
        {"Atmel", stuck, F, atmel + "Error: data not erased\n", 1},
        {"Atmel", stuck, F, atmel + "Error: write error at 4660\n", 1, "", Start::Erased},
        {"Atmel", eraseHangs, F, atmel + "Error: timeout: poll rom idle after bulk erase\n", 1},
        // The part never comes ready: 81, without a line of its own.
        {"Atmel", busy, F, "", 81},
        {"Atmel", ignoreWrites, F, atmel + "Error: data not erased\n", 1},
        {"Atmel", unprotected, U, atmel + kVerified64K, 0, noSerialLockTest},
        {"Atmel", welStuck, F, atmel + "Error: READ_STATUS 2 not responding\n", 1},
        powerCut("Atmel", "power_cut = 100\n"),      // the board match reading the ROM
        powerCut("Atmel", "power_cut = 327760\n"),   // just after the erase command
        powerCut("Atmel", "power_cut = 500000\n"),   // the blank check
        powerCut("Atmel", "power_cut = 860000\n"),   // about half of the bursts
        powerCut("Atmel", "power_cut = 1068000\n"),  // the last burst
        powerCut("Atmel", "power_cut = 1300000\n"),  // the final verify

        {"St", stuck, F, st + "Error: data not erased\n", 1},
        {"St", stuck, F, st + "Error: write error at 4660\n", 1, "", Start::Erased},
        {"St", eraseHangs, F, st + "Error: timeout : poll rom idle after bulk erase\n", 1},
        {"St", busy, F, "", 81},
        {"St", ignoreWrites, F, st + "Error: data not erased\n", 1},
        {"St", ignoreWrites, U, st + "Rom already programmed.\n", 2,
         "the ROM holds the image already, so nothing is written", Start::HoldsImage},
        {"St", unprotected, U, st + kVerified64K, 0, noSerialLockTest},
        {"St", welStuck, F, st + "Error: READ_STATUS 2 not responding\n", 1},
        powerCut("St", "power_cut = 100\n"),  // the same points as the Atmel part's
        powerCut("St", "power_cut = 327760\n"),
        powerCut("St", "power_cut = 500000\n"),
        powerCut("St", "power_cut = 860000\n"),
        powerCut("St", "power_cut = 1061000\n"),
        powerCut("St", "power_cut = 1300000\n"),

        {"Sst", stuck, F, sst + "Error: data not erased\n", 1},
        {"Sst", stuck, F, sst + "Error: write error at 4660\n", 1, "", Start::Erased},
        {"Sst", eraseHangs, F, sst + "Error: timeout: poll rom idle after bulk erase\n", 1},
        {"Sst", busy, F, "", 81},
        {"Sst", ignoreWrites, F, sst + "Error: data not erased\n", 1},
        // Before each write enable the procedure writes 0 to window byte 0
        // with the controller idle: a one-byte program that a healthy part
        // drops for want of a write enable. This part takes it, is busy
        // with it when the write enable comes, and drops that instead.
        {"Sst", unprotected, F, sst + "Error: cannot set write enable\n", 1},
        // The same stray program lands on byte 0 with the latch stuck on.
        {"Sst", welStuck, F, sst + "Error: write error at 0\n", 1},
        // A frame a byte: programming runs from about 655000 to 2490000.
        powerCut("Sst", "power_cut = 100\n"),
        powerCut("Sst", "power_cut = 327760\n"),
        powerCut("Sst", "power_cut = 500000\n"),
        powerCut("Sst", "power_cut = 1500000\n"),
        powerCut("Sst", "power_cut = 2490000\n"),
        powerCut("Sst", "power_cut = 2700000\n"),

        {"Pm", stuck, F, pm + "Error: data not erased\n", 1},
        {"Pm", stuck, F, pm + "Error: write error at 4660\n", 1, "", Start::Erased},
        {"Pm", eraseHangs, F, pm + "Error: timeout : poll rom idle after bulk erase\n", 1},
        {"Pm", busy, F, "", 81},
        {"Pm", ignoreWrites, F, pm + "Error: data not erased\n", 1},
        {"Pm", unprotected, U, pm + kVerified64K, 0, noSerialLockTest},
        {"Pm", welStuck, F, pm + "Error: READ_STATUS 2 not responding\n", 1},
        powerCut("Pm", "power_cut = 100\n"),  // the same points as the Atmel part's
        powerCut("Pm", "power_cut = 327760\n"),
        powerCut("Pm", "power_cut = 500000\n"),
        powerCut("Pm", "power_cut = 860000\n"),
        powerCut("Pm", "power_cut = 1057000\n"),
        powerCut("Pm", "power_cut = 1300000\n"),

        {"Native", stuck, F, native + "Error: write error at 4660\n", 1, "", Start::Erased},
        {"Native", eraseHangs, U, native + kVerified64K, 0,
         "the controller's own protocol programs a blank part without an erase", Start::Erased},
        {"Native", busy, F, "", 81, "", Start::Erased},
        {"Native", ignoreWrites, F, native + "Error: write error at 0\n", 1, "", Start::Erased},
        {"Native", unprotected, U, native + kVerified64K, 0, noSerialLockTest, Start::Erased},
        {"Native", welStuck, F, native + "Error: READ_STATUS 2 not responding\n", 1, "", Start::Erased},
        powerCut("Native", "power_cut = 100\n"),     // the board match reading the ROM
        powerCut("Native", "power_cut = 400000\n"),  // the first bursts
        powerCut("Native", "power_cut = 723000\n"),  // the last burst
        powerCut("Native", "power_cut = 900000\n"),  // the final verify
    };
}

// --- running a cell ---

struct CellRun {
    scenario::Result result;
    std::string rom;        // the card's image file afterwards
    bool leftTemporary;     // a half-written image file beside it
    uint64_t exitUs;        // the virtual time of the trace's "exit" event
    std::string oldRom;     // what the part held at the start, to its size
};

std::string startingRom(const Procedure& p, Start start) {
    switch (start) {
    case Start::Erased: return std::string(p.partSize, '\xFF');
    case Start::HoldsImage: return flashtest::partContents(p.file, p.partSize);
    case Start::OldBios: break;
    }
    return flashtest::partContents(p.serial ? p.serialCard.rom : p.parallelCard.rom, p.partSize);
}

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

CellRun run(const Procedure& p, const std::string& fault, Start start, const std::vector<std::string>& switches) {
    scenario::Directory directory;
    CellRun outcome;
    outcome.oldRom = startingRom(p, start);
    biosimage::Bytes rom;
    if (start == Start::OldBios) rom = p.serial ? p.serialCard.rom : p.parallelCard.rom;
    if (start == Start::HoldsImage) rom = p.file;
    if (p.serial) {
        serialflash::Card card = p.serialCard;
        card.rom = rom;
        card.fault = fault;
        serialflash::install(directory, {card});
    } else {
        flashtest::Card card = p.parallelCard;
        card.rom = rom;
        card.fault = fault;
        flashtest::install(directory, {card});
    }
    directory.write("new.rom", flashtest::text(p.file));
    std::vector<std::string> arguments = {"--trace", "trace.jsonl"};
    arguments.insert(arguments.end(), p.arguments.begin(), p.arguments.end());
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    outcome.result = directory.run(arguments);
    outcome.rom = scenario::asPart(directory.read("card0.rom"), outcome.oldRom.size());
    outcome.leftTemporary = directory.exists("card0.rom.tmp");
    outcome.exitUs = exitTimeUs(directory.read("trace.jsonl"));
    return outcome;
}

// The lines of the checks before the write, as the card shows its ROM.
std::string checks(const Procedure& p, CardRom cardRom, Start start) {
    if (p.serial) return "Serial ROM\n" + serialflash::deviceLines(p.serialCard.device, p.serialCard.device);
    uint16_t device = p.parallelCard.device;
    std::string cardPart = "113-50501-101";
    if (start == Start::HoldsImage) cardPart = "113-50501-102";
    if (cardRom == CardRom::Unreadable) cardPart = "";
    return flashtest::checkLines(cardPart, device, device, "113-50501-102");
}

using rommatch::wholeImage;

// What the test listing shows of a procedure; a byte dump would read the
// padding a copy leaves unset.
void PrintTo(const Procedure& p, std::ostream* out) { *out << p.name; }

class FaultMatrix : public ::testing::TestWithParam<Procedure> {};

TEST_P(FaultMatrix, EveryFaultEndsInItsFailureReport) {
    const Procedure& p = GetParam();
    const std::string newRom = flashtest::partContents(p.file, p.partSize);

    // The same machine without a fault flashes well: the failures below
    // are the faults' doing.
    CellRun good = run(p, "", p.start, {});
    ASSERT_EQ(good.result.out, flashtest::kBanner + checks(p, CardRom::Readable, p.start) + p.lead + p.success);
    ASSERT_EQ(good.result.status, 0);
    ASSERT_TRUE(flashtest::sameRom(good.rom, newRom));
    ASSERT_NE(good.exitUs, UINT64_MAX) << "no exit event in the trace";
    const uint64_t boundUs = 2 * good.exitUs + uint64_t(p.timeOutAllowanceMs) * 1000;

    for (const Cell& cell : matrix()) {
        if (p.name != std::string(cell.procedure)) continue;
        std::string what = std::string(p.name) + " with " + cell.fault;
        for (const std::string& s : cell.switches) what += " " + s;
        CellRun r = run(p, cell.fault, cell.start, cell.switches);
        const std::string& out = r.result.out;
        EXPECT_EQ(r.result.status, cell.status) << what;
        EXPECT_LE(r.exitUs, boundUs) << what << ": longer than the procedure's time-outs allow";
        EXPECT_FALSE(r.leftTemporary) << what;
        switch (cell.outcome) {
        case Outcome::Failure:
            EXPECT_EQ(out, flashtest::kBanner + checks(p, cell.cardRom, cell.start) + cell.result) << what;
            EXPECT_EQ(r.result.err, "") << what;
            EXPECT_NE(r.result.status, 0) << what;
            EXPECT_EQ(out.find("bytes verified."), std::string::npos) << what;
            EXPECT_EQ(out.find("Flash ROM is locked."), std::string::npos) << what;
            EXPECT_EQ(r.rom.size(), p.partSize) << what;
            break;
        case Outcome::PowerCut:
            EXPECT_EQ(r.result.err, "tarnvel-sim: power cut\n") << what;
            // Up to the cut the console is a good run's, and no further.
            EXPECT_EQ(good.result.out.compare(0, out.size(), out), 0) << what << ": " << out;
            EXPECT_EQ(out.find("bytes verified."), std::string::npos) << what;
            EXPECT_TRUE(wholeImage(r.rom, r.oldRom, newRom)) << what;
            break;
        case Outcome::Unnoticed:
            EXPECT_EQ(out, flashtest::kBanner + checks(p, cell.cardRom, cell.start) + cell.result)
                << what << " passes unnoticed: " << cell.why;
            EXPECT_EQ(r.result.err, "") << what;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, FaultMatrix, ::testing::ValuesIn(procedures()),
                         [](const ::testing::TestParamInfo<Procedure>& info) { return std::string(info.param.name); });

}  // namespace
