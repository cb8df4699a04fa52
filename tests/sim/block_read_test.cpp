// A block read of a card's ROM (platform readBlock) gives what the same
// bytes read one by one give: the same bytes, the same virtual time, and
// the parts and chips left alike, whatever state the part is in (array, ID
// mode, busy, a page load open, its bus writes counted) and wherever the
// block runs out of the card's range.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/ati_chip.h"
#include "sim/chips/nv_chip.h"
#include "sim/machine.h"
#include "machine_bus.h"
#include "tests/support/machine_file.h"

namespace {

using simtest::mapBar;
using simtest::mapExpansionRom;

std::string atiCard(const std::string& lines) {
    return machinefile::cardToml({.vendor = machinefile::kAti, .device = 0x5159, .table = lines});
}
std::string nvCard(const std::string& lines) {
    return machinefile::cardToml({.vendor = machinefile::kNvidia, .device = 0x0322, .table = lines});
}

const std::string kAtiParallel = "rom_type = 4\nflash = \"SST39VF010\"\n";
const std::string kAtiSerial = "rom_type = 6\nflash = \"M25P05\"\n";
const std::string kPowerCutFarOff = "[card.fault]\npower_cut = 1000000\n";

// The part's ROM window, mapped, with what a case does to it first.
struct Window {
    uint32_t rom = 0;   // linear address of window byte 0
    uint32_t regs = 0;  // the chip's registers
};

using Prepare = std::function<void(sim::Machine&, const Window&)>;

void jedec(sim::Machine& m, uint32_t window, std::initializer_list<std::pair<uint32_t, uint8_t>> cycles) {
    for (auto [address, value] : cycles) m.writeLinear(window + address, 1, value);
}

const Prepare kNothing = [](sim::Machine&, const Window&) {};
// ATI: window writes reach the parallel part.
void atiPassThrough(sim::Machine& m, const Window& w) { m.writeLinear(w.regs + 0x30, 4, 0x80); }
const Prepare kAtiIdMode = [](sim::Machine& m, const Window& w) {
    atiPassThrough(m, w);
    jedec(m, w.rom, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}});
};
const Prepare kAtiErasing = [](sim::Machine& m, const Window& w) {
    atiPassThrough(m, w);
    jedec(m, w.rom, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}});
};
// The serial controller: a write enable, then an idle window write, a program that keeps the part busy.
const Prepare kSerialProgramming = [](sim::Machine& m, const Window& w) {
    m.writeLinear(w.regs + 0x30, 4, 0x80);
    m.writeLinear(w.regs + 0x1C0, 4, 0x09000001);
    m.writeLinear(w.rom, 1, 0);
    m.writeLinear(w.regs + 0x1C0, 4, 0x09000000);
    m.writeLinear(w.rom + 0x40, 1, 0x00);
};
const Prepare kSerialStopped = [](sim::Machine& m, const Window& w) { m.writeLinear(w.regs + 0x1C0, 4, 0); };
const Prepare kNvPinsOn = [](sim::Machine& m, const Window& w) { m.writeLinear(w.regs + sim::NvChip::kPromPins, 4, 0); };
// A protected byte write opens the page load; a read closes it.
const Prepare kNvPageLoadOpen = [](sim::Machine& m, const Window& w) {
    kNvPinsOn(m, w);
    jedec(m, w.rom, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x123, 0x5A}});
};
const Prepare kNvPageWriting = [](sim::Machine& m, const Window& w) {
    kNvPageLoadOpen(m, w);
    m.delayMs(1);  // the load window has closed: the page write runs
};

struct BlockCase {
    const char* what;
    std::string toml;
    Prepare prepare;
    uint32_t start, length;  // window offsets read
};

const BlockCase kCases[] = {
    {"ATI parallel, normal wiring", atiCard(kAtiParallel), kNothing, 0, 0x20000},
    {"ATI parallel, inverted wiring", atiCard(kAtiParallel + "wiring = \"inverted\"\n"), kNothing, 0x100, 0x1000},
    {"ATI parallel, remapped wiring", atiCard(kAtiParallel + "wiring = \"remapped\"\n"), kNothing, 0, 0x2000},
    {"ATI parallel, smaller part repeating", atiCard("rom_type = 4\nflash = \"SST39VF512\"\n"), kNothing, 0xFF00,
     0x200},
    {"ATI parallel, in ID mode", atiCard(kAtiParallel), kAtiIdMode, 0, 0x40},
    {"ATI parallel, erasing (DQ6 toggles)", atiCard(kAtiParallel), kAtiErasing, 0, 0x41},
    {"ATI parallel, bus writes counted", atiCard(kAtiParallel + kPowerCutFarOff), kNothing, 0, 0x800},
    {"ATI parallel, past the end of the ROM range", atiCard(kAtiParallel), kNothing, 0x1FFF0, 0x20},
    {"ATI without a part", atiCard("rom_type = 4\nflash = \"none\"\n"), kNothing, 0, 0x100},
    {"ATI serial, idle", atiCard(kAtiSerial), kNothing, 0x7F00, 0x1100},
    {"ATI serial, busy programming", atiCard(kAtiSerial), kSerialProgramming, 0, 0x40},
    {"ATI serial, controller stopped", atiCard(kAtiSerial), kSerialStopped, 0, 0x40},
    {"ATI serial, bus writes counted", atiCard(kAtiSerial + kPowerCutFarOff), kNothing, 0, 0x100},
    {"NVIDIA parallel", nvCard("eeprom = \"SST29EE010\"\n"), kNvPinsOn, 0x1FF00, 0x200},
    {"NVIDIA parallel, pins off", nvCard("eeprom = \"SST29EE010\"\n"), kNothing, 0, 0x100},
    {"NVIDIA parallel, page load open", nvCard("eeprom = \"SST29EE010\"\n"), kNvPageLoadOpen, 0x100, 0x40},
    {"NVIDIA parallel, page write running", nvCard("eeprom = \"SST29EE010\"\n"), kNvPageWriting, 0x100, 0x40},
    {"NVIDIA serial", nvCard("eeprom = \"Pm25LV512\"\nserial = true\n"), kNvPinsOn, 0xFFF0, 0x40},
    {"NVIDIA serial, bus writes counted", nvCard("eeprom = \"Pm25LV512\"\nserial = true\n" + kPowerCutFarOff),
     kNvPinsOn, 0, 0x100},
};

struct Booted {
    std::unique_ptr<sim::Machine> machine;
    Window window;
};

Booted boot(const BlockCase& c, bool accessLogs) {
    sim::MachineOptions options;
    options.throwOnExit = true;
    options.keys = "";
    options.accessLogs = accessLogs;
    Booted b{sim::Machine::fromText(c.toml, ".", options), {}};
    sim::Machine& m = *b.machine;
    auto* ati = dynamic_cast<sim::AtiChip*>(&m.card(0));
    auto* nv = dynamic_cast<sim::NvChip*>(&m.card(0));
    sim::FlashPart* part = ati ? ati->part() : nv->part();
    if (part) simtest::fillWithPattern(part->contents());
    if (ati) {
        b.window.rom = mapExpansionRom(m, 1, 0x30000);
        b.window.regs = mapBar(m, 1, 2, 0x10000);
    } else {
        b.window.regs = mapBar(m, 1, 0, 0x2000000);
        b.window.rom = b.window.regs + sim::NvChip::kRomWindow;
    }
    c.prepare(m, b.window);
    return b;
}

// What the card shows and keeps after the reads.
std::string cardState(sim::Machine& m) {
    std::string state = std::to_string(m.clock().nowNs()) + " next " + std::to_string(m.card(0).nextEventNs()) +
                        " writes " + std::to_string(m.busWrites(0));
    sim::FlashPart* part = nullptr;
    if (auto* ati = dynamic_cast<sim::AtiChip*>(&m.card(0))) {
        part = ati->part();
        state += " frames " + std::to_string(ati->controller().frames().size());
    } else {
        part = dynamic_cast<sim::NvChip&>(m.card(0)).part();
    }
    if (part) {
        state += " log " + std::to_string(part->accessLog().size());
        state += " contents " + machinefile::text(part->contents());
    }
    return state;
}

TEST(BlockRead, GivesWhatReadingByteByByteGives) {
    for (bool accessLogs : {false, true}) {
        for (const BlockCase& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (accessLogs ? ", access logs kept" : ""));
            Booted byBlock = boot(c, accessLogs);
            Booted byByte = boot(c, accessLogs);

            std::vector<uint8_t> block(c.length, 0x00);
            byBlock.machine->readBlock(byBlock.window.rom + c.start, block.data(), c.length);
            std::vector<uint8_t> bytes(c.length);
            for (uint32_t i = 0; i < c.length; ++i)
                bytes[i] = uint8_t(byByte.machine->readLinear(byByte.window.rom + c.start + i, 1));

            EXPECT_EQ(block, bytes);
            EXPECT_EQ(cardState(*byBlock.machine), cardState(*byByte.machine));
            // And they go on alike: a part's mode, toggle bit or latch left as it was.
            for (uint32_t offset : {0u, 1u, 0x40u})
                EXPECT_EQ(byBlock.machine->readLinear(byBlock.window.rom + offset, 1),
                          byByte.machine->readLinear(byByte.window.rom + offset, 1));
            EXPECT_EQ(byBlock.machine->clock().nowNs(), byByte.machine->clock().nowNs());
        }
    }
}

}  // namespace
