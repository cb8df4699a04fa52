// The machine takes a serial ROM window's idle byte reads from the part's
// array while nothing changes, and a burst's block write at once; both give
// what the card's own path gives access by access (MachineOptions::
// byteByByte): the same bytes read, the same virtual time, and the
// controller and part left alike, whatever happens between the accesses
// (programs, status polls, the controller stopped, decoding switched off, a
// frame sent to the part directly, frames logged from the middle on).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine_bus.h"
#include "sim/chips/ati_chip.h"
#include "sim/flash/spi_flash.h"
#include "sim/machine.h"
#include "tests/support/machine_file.h"

// A namespace of its own: the group's files are compiled together.
namespace serial_window_fast_paths {
namespace {

using simtest::mapBar;
using simtest::mapExpansionRom;

constexpr uint32_t kControl = 0x1C0, kPassThrough = 0x30;
constexpr uint32_t kIdle = 0x09000000, kWriteEnable = 0x09000001, kReadStatus = 0x09000010;
constexpr uint32_t kBurst128 = 0x097F0200, kBurst16 = 0x090F0200;

std::string atiSerialCard(const std::string& part, unsigned romType, const std::string& fault = "") {
    return machinefile::cardToml({.vendor = machinefile::kAti,
                                  .device = 0x5B60,
                                  .table = machinefile::line("rom_type", romType) + machinefile::line("flash", part),
                                  .fault = fault});
}
const std::string kM25P05 = atiSerialCard("M25P05", 6);
const std::string kPm25LV010 = atiSerialCard("Pm25LV010", 15);

struct Bus {
    sim::Machine& m;
    uint32_t rom = 0, regs = 0;
    std::string seen;  // every byte the steps read, in order
    uint32_t freedRom = 0;  // where the window was mapped before remap()

    sim::AtiChip& chip() { return dynamic_cast<sim::AtiChip&>(m.card(0)); }
    void control(uint32_t value) { m.writeLinear(regs + kControl, 4, value); }
    void read(uint32_t offset, uint32_t count) {
        const size_t at = seen.size();
        seen.resize(at + count);
        char* out = seen.data() + at;
        for (uint32_t i = 0; i < count; ++i) out[i] = char(m.readLinear(rom + offset + i, 1));
    }
    // The controller's write enable (its latch), as the page procedures send it.
    void writeEnable() {
        control(kWriteEnable);
        m.writeLinear(rom, 1, 0);
        control(kIdle);
    }
    void burst(uint32_t control_, uint32_t offset, uint32_t length, uint8_t seed) {
        std::vector<uint8_t> bytes(length);
        for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
        control(control_);
        m.writeBlock(rom + offset, bytes.data(), length);
    }
    // Status reads until the part is idle, as the procedures poll.
    void waitReady() {
        control(kReadStatus);
        for (int polls = 0; polls < 100000 && (m.readLinear(rom, 1) & 0x80); ++polls) {
        }
        control(kIdle);
    }
    void frame(std::vector<uint8_t> out) {
        dynamic_cast<sim::SpiFlash&>(*chip().part()).frame(out, {});
    }
    // The window mapped again from `offset` on (`size` bytes): reads go there.
    void remap(uint32_t offset, uint32_t size) {
        const uint32_t romBase = simtest::readConfig(m, 1, 0x30) & ~0x7FFu;
        const uint32_t old = freedRom = rom;
        rom = simtest::mapPhysical(m, romBase + offset, size) - offset;
        platform::Registers regs;
        regs.eax = 0x0801;
        regs.ebx = old >> 16;
        regs.ecx = old & 0xFFFF;
        m.intCall(0x31, regs);
        EXPECT_FALSE(regs.carry);
    }
};

using Step = std::function<void(Bus&)>;

Step reads(uint32_t offset, uint32_t count) { return [=](Bus& b) { b.read(offset, count); }; }
Step control(uint32_t value) { return [=](Bus& b) { b.control(value); }; }
Step programBurst(uint32_t offset, uint8_t seed) {
    return [=](Bus& b) {
        b.writeEnable();
        b.burst(kBurst128, offset, 128, seed);
    };
}
const Step kWaitReady = [](Bus& b) { b.waitReady(); };
const Step kDelay = [](Bus& b) { b.m.delayMs(3); };

struct Case {
    const char* what;
    std::string toml;
    std::vector<Step> steps;
};

const Case kCases[] = {
    {"idle reads over the window, a smaller part repeating in it", kM25P05,
     {reads(0, 0x300), reads(0xFFF0, 0x20), reads(0x1FFF0, 0x10)}},
    {"the whole window of a 128 KB part", kPm25LV010, {reads(0, 0x20000)}},
    {"one address read again and again (the clock moves on)", kM25P05,
     {reads(0x10, 1), reads(0x10, 1), reads(0x10, 1), kDelay, reads(0x10, 1)}},
    {"page programs, status polls and the pages read back", kM25P05,
     {reads(0, 0x100), programBurst(0x80, 1), kWaitReady, reads(0, 0x200), programBurst(0x100, 9), kWaitReady,
      reads(0x100, 0x80)}},
    {"reads while the part is busy programming", kM25P05,
     {reads(0, 0x20), programBurst(0, 3), control(kIdle), reads(0, 0x40), kWaitReady, reads(0, 0x40)}},
    {"reads while a burst gathers its bytes", kM25P05,
     {reads(0, 0x10),
      [](Bus& b) {
          b.writeEnable();
          b.burst(kBurst128, 0x200, 100, 5);
      },
      reads(0x200, 0x10), [](Bus& b) { b.m.writeBlock(b.rom + 0x264, "0123456789ABCDEFGHIJKLMNOPQRSTUV", 28); },
      kWaitReady, reads(0x200, 0x80)}},
    {"the controller stopped and started again", kM25P05,
     {reads(0, 0x10), control(0), reads(0, 0x10), control(kIdle), reads(0, 0x10)}},
    {"a status read in the middle", kM25P05, {reads(0, 0x10), control(kReadStatus), reads(0, 4), control(kIdle), reads(0, 0x10)}},
    {"memory decoding switched off and on", kM25P05,
     {reads(0, 0x10),
      [](Bus& b) { simtest::writeConfig(b.m, 1, 0x04, simtest::readConfig(b.m, 1, 0x04) & ~2u); }, reads(0, 0x10),
      [](Bus& b) { simtest::writeConfig(b.m, 1, 0x04, simtest::readConfig(b.m, 1, 0x04) | 2u); }, reads(0, 0x10)}},
    {"the window mapped again elsewhere, the old mapping freed", kM25P05,
     {reads(0, 0x20), [](Bus& b) { b.remap(0, 0x20000); }, reads(0x10, 0x20),
      [](Bus& b) { b.remap(0, 0x20000); }, [](Bus& b) { b.seen += char(b.m.readLinear(b.freedRom + 0x31, 1)); }}},
    {"a mapping of part of the window, read past its end", kM25P05,
     {[](Bus& b) { b.remap(0x100, 0x80); }, reads(0x100, 0x80), reads(0x180, 1)}},
    {"a page program sent to the part directly", kM25P05,
     {reads(0, 0x10), [](Bus& b) { b.frame({0x06}); }, [](Bus& b) { b.frame({0x02, 0, 0, 4, 0x00, 0x11, 0x22}); },
      reads(0, 0x10), kDelay, reads(0, 0x10)}},
    {"frames kept from the middle on", kM25P05,
     {reads(0, 0x10), [](Bus& b) { b.chip().controller().keepFrames(true); }, reads(0x10, 0x10)}},
    {"the part's bus writes counted", atiSerialCard("M25P05", 6, "power_cut = 1000000\n"),
     {reads(0, 0x40), programBurst(0, 2), kWaitReady, reads(0, 0x100)}},
    {"a block over several short bursts and part of one", kPm25LV010,
     {[](Bus& b) {
          b.writeEnable();
          b.burst(kBurst16, 0x1000, 100, 4);
      },
      kWaitReady, reads(0x1000, 0x80)}},
    {"a block with the window's write pass-through off", kM25P05,
     {[](Bus& b) {
          b.writeEnable();
          b.m.writeLinear(b.regs + kPassThrough, 4, 0);
          b.burst(kBurst128, 0, 128, 6);
      },
      kWaitReady, reads(0, 0x80)}},
    {"a block with the controller stopped", kM25P05,
     {[](Bus& b) {
          b.writeEnable();
          b.burst(0x007F0200, 0, 128, 6);
      },
      kWaitReady, reads(0, 0x80)}},
    {"the power cut in the middle of a block's bursts", atiSerialCard("Pm25LV010", 15, "power_cut = 300\n"),
     {[](Bus& b) {
          b.writeEnable();
          b.burst(kBurst16, 0, 128, 8);
      },
      reads(0, 0x80)}},
};

struct Accessed {
    std::unique_ptr<sim::Machine> machine;
    std::string seen;
    uint32_t rom = 0;
};

Accessed run(const Case& c, bool byteByByte, bool accessLogs) {
    sim::MachineOptions options;
    options.throwOnExit = true;
    options.keys = "";
    options.accessLogs = accessLogs;
    options.byteByByte = byteByByte;
    Accessed r{sim::Machine::fromText(c.toml, ".", options), {}, 0};
    sim::Machine& m = *r.machine;
    auto& chip = dynamic_cast<sim::AtiChip&>(m.card(0));
    simtest::fillWithPattern(chip.part()->contents());
    Bus bus{m, mapExpansionRom(m, 1, 0x20000), mapBar(m, 1, 2, 0x10000), "", 0};
    m.writeLinear(bus.regs + kPassThrough, 4, 0x80);
    try {
        for (const Step& step : c.steps) step(bus);
    } catch (const sim::ProgramExit& exit) {
        bus.seen += " exit " + std::to_string(exit.status);
    }
    r.seen = bus.seen;
    r.rom = bus.rom;
    return r;
}

// What the card shows and keeps.
std::string cardState(sim::Machine& m) {
    auto& chip = dynamic_cast<sim::AtiChip&>(m.card(0));
    auto& part = dynamic_cast<sim::SpiFlashChip&>(*chip.part());
    std::string state = "clock " + std::to_string(m.clock().nowNs()) + " next " + std::to_string(chip.nextEventNs()) +
                        " writes " + std::to_string(m.busWrites(0)) + " control " +
                        std::to_string(chip.controller().readControl()) + " latch " +
                        std::to_string(chip.controller().writeEnableLatch()) + " status " +
                        std::to_string(part.status()) + " frames " +
                        std::to_string(chip.controller().frames().size()) + " log";
    for (const sim::FlashEvent& e : part.accessLog())
        state += " " + std::to_string(e.timeNs) + ":" + std::to_string(int(e.action)) + "/" +
                 std::to_string(int(e.outcome)) + "@" + std::to_string(e.address) + "+" + std::to_string(e.length);
    return state + " contents " + machinefile::text(part.contents());
}

TEST(SerialWindowFastPaths, GiveWhatTheCardsOwnPathGives) {
    for (bool accessLogs : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (accessLogs ? ", access logs kept" : ""));
            Accessed fast = run(c, false, accessLogs);
            Accessed slow = run(c, true, accessLogs);
            EXPECT_EQ(fast.seen, slow.seen);
            EXPECT_EQ(cardState(*fast.machine), cardState(*slow.machine));
            auto frames = [](sim::Machine& m) -> const std::vector<sim::SerialFrame>& {
                return dynamic_cast<sim::AtiChip&>(m.card(0)).controller().frames();
            };
            EXPECT_EQ(frames(*fast.machine), frames(*slow.machine));
            if (fast.machine->ended()) continue;
            // And they go on alike.
            for (uint32_t offset : {0u, 1u, 0x80u, 0x80u, 0x200u})
                EXPECT_EQ(fast.machine->readLinear(fast.rom + offset, 1), slow.machine->readLinear(slow.rom + offset, 1));
            EXPECT_EQ(fast.machine->clock().nowNs(), slow.machine->clock().nowNs());
        }
    }
}

}  // namespace
}  // namespace serial_window_fast_paths
