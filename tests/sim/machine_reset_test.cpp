// A machine powered up again with reset() is the machine the file described:
// after a run that changed every part of it (configuration spaces, DPMI
// mappings, RAM, ports and speaker, keys and lights, the parts' arrays, modes
// and busy periods, the chips' registers, logs, trace and clock), it shows
// what a machine freshly loaded from the same text shows, and goes on as
// that one does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/ati_chip.h"
#include "sim/chips/nv_chip.h"
#include "sim/flash/spi_flash.h"
#include "sim/machine.h"
#include "tests/support/machine_file.h"
#include "tests/support/scenario.h"
#include "machine_bus.h"
#include "test_card.h"

namespace {

using simtest::mapPhysical;
using simtest::readConfig;
using simtest::writeConfig;

// A parallel ATI card whose part starts from an image file, a serial ATI
// card, an NVIDIA card, their bus writes counted (a power cut far off); lock
// keys on at power-up and two keys to read.
constexpr char kMachine[] = R"(
keyboard_locks = ["num"]

[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
[card.ati]
rom_type = 4
flash = "SST39VF010"
image = "card0.rom"
[card.fault]
power_cut = 1000000

[[card]]
at = "02:00.0"
vendor = 0x1002
device = 0x5B60
link = "pcie"
[card.ati]
rom_type = 6
flash = "M25P05"
[card.fault]
power_cut = 1000000

[[card]]
at = "03:00.0"
vendor = 0x10DE
device = 0x0322
[card.nv]
eeprom = "SST29EE010"
[card.fault]
power_cut = 1000000
)";

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string logText(const sim::FlashLog& log) {
    std::string text;
    for (const sim::FlashEvent& e : log)
        text += hex(e.timeNs) + ":" + hex(int(e.action)) + "/" + hex(int(e.outcome)) + "@" + hex(e.address) + "+" +
                hex(e.length) + " ";
    return text;
}

std::string bytesText(std::span<const uint8_t> bytes) { return machinefile::text(bytes); }

// Everything the machine shows, by what shows it, read without bus cycles
// (a read through the bus would move the clock and the parts).
std::map<std::string, std::string> stateOf(sim::Machine& machine) {
    std::map<std::string, std::string> state;
    state["clock"] = hex(machine.clock().nowNs());
    state["ended"] = machine.ended() ? "yes" : "no";
    std::string& trace = state["trace"];
    for (const std::string& line : machine.trace().lines()) trace += line + "\n";
    state["ram"] = bytesText(std::as_const(machine).ram());
    for (const auto& [linear, mapping] : machine.dpmi().mappings())
        state["dpmi"] += hex(linear) + "=" + hex(mapping.physical) + "+" + hex(mapping.size) + " ";
    std::string& vectors = state["vectors"];
    for (int n = 0; n < 256; ++n) vectors += hex(machine.dpmi().realModeVector(uint8_t(n))) + " ";
    state["leds"] = hex(machine.keyboard().ledBits());
    for (const auto& [location, function] : machine.pci().functions()) {
        std::string& config = state["config " + hex(location)];
        for (int reg = 0; reg < 256; reg += 4)
            config += hex(machine.pci().read(uint8_t(location >> 8), uint8_t(location), uint8_t(reg), 4)) + " ";
    }
    for (size_t i = 0; i < machine.cardCount(); ++i) {
        const std::string card = "card " + std::to_string(i) + " ";
        state[card + "bus writes"] = hex(machine.busWrites(i));
        state[card + "next event"] = hex(machine.card(i).nextEventNs());
        if (auto* ati = dynamic_cast<sim::AtiChip*>(&machine.card(i))) {
            state[card + "part"] = bytesText(ati->part()->contents());
            state[card + "part log"] = logText(ati->part()->accessLog());
            std::string& registers = state[card + "registers"];
            for (uint32_t reg = 0; reg < sim::AtiChip::kRegisterApertureSize; reg += 4)
                registers += hex(ati->storedRegister(reg)) + " ";
            if (auto* serial = dynamic_cast<sim::SpiFlashChip*>(ati->part()))
                state[card + "part status"] = hex(serial->status());
            state[card + "controller"] = hex(ati->controller().storedControl()) + " " +
                                         hex(ati->controller().instruction()) + " " +
                                         (ati->controller().writeEnableLatch() ? "WEL" : "-");
            std::string& frames = state[card + "frames"];
            for (const sim::SerialFrame& f : ati->controller().frames())
                frames += hex(f.opcode) + "@" + hex(f.address) + "+" + hex(f.count) + " ";
        } else if (auto* nv = dynamic_cast<sim::NvChip*>(&machine.card(i))) {
            state[card + "part"] = bytesText(nv->part()->contents());
            state[card + "part log"] = logText(nv->part()->accessLog());
            state[card + "pins"] = nv->promPinsEnabled() ? "on" : "off";
            state[card + "lines"] = hex(nv->serialLines().written());
        }
    }
    return state;
}

// Through the bus, as a program would: the cards' decoding switched on, the
// parallel part programmed, left in ID mode and halfway through a command
// sequence, a chip register and the frame buffer written, the serial part
// written enabled and busy with an erase, the NVIDIA part's pins on, a byte
// written and its data protection switched off, a storage register and the
// serial lines written, RAM and the shift byte changed, the speaker sounded
// (and left on), a key read, a text written by the video BIOS. What it read
// is returned; whatever it changes is read before, so that a run on a
// machine that kept something from the last run reads another thing.
std::string run(sim::Machine& machine) {
    std::string seen;
    for (uint8_t bus = 1; bus <= 3; ++bus) writeConfig(machine, bus, 0x04, 0x0007);
    // Card 0: ROM window and register aperture.
    writeConfig(machine, 1, 0x30, readConfig(machine, 1, 0x30) | 1);
    const uint32_t rom0 = mapPhysical(machine, readConfig(machine, 1, 0x30) & ~0x7FFu, 0x20000);
    const uint32_t regs0 = mapPhysical(machine, readConfig(machine, 1, 0x18) & ~0xFu, 0x10000);
    const uint32_t frame0 = mapPhysical(machine, readConfig(machine, 1, 0x10) & ~0xFu, 0x1000);
    seen += hex(machine.readLinear(regs0 + 0x30, 4)) + " " + hex(machine.readLinear(frame0 + 0x10, 4)) + " ";
    machine.writeLinear(frame0 + 0x10, 4, 0x12345678);
    machine.writeLinear(regs0 + 0x30, 4, 0x80);  // window writes reach the ROM
    const std::pair<uint32_t, uint8_t> program[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x10, 0x12}};
    for (auto [address, value] : program) machine.writeLinear(rom0 + address, 1, value);
    machine.delayMs(1);
    const std::pair<uint32_t, uint8_t> idEntry[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}};
    for (auto [address, value] : idEntry) machine.writeLinear(rom0 + address, 1, value);
    seen += hex(machine.readLinear(rom0, 2)) + " ";
    // An ID exit begun: the part is left waiting for its third cycle.
    machine.writeLinear(rom0 + 0x5555, 1, 0xAA);
    machine.writeLinear(rom0 + 0x2AAA, 1, 0x55);
    // Card 1: the serial controller sends a write enable, then a program
    // that leaves the part busy.
    const uint32_t regs1 = mapPhysical(machine, readConfig(machine, 2, 0x18) & ~0xFu, 0x10000);
    writeConfig(machine, 2, 0x30, readConfig(machine, 2, 0x30) | 1);
    const uint32_t rom1 = mapPhysical(machine, readConfig(machine, 2, 0x30) & ~0x7FFu, 0x20000);
    seen += hex(machine.readLinear(rom1 + 4, 4)) + " ";
    machine.writeLinear(regs1 + 0x4C, 4, 0x2);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000001);  // write enable
    machine.writeLinear(rom1, 1, 0);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000000);  // idle: a window write programs
    machine.writeLinear(rom1 + 0x100, 1, 0x3C);
    // Once programmed: a status of its own written, and the part left write enabled.
    machine.delayMs(4);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000001);
    machine.writeLinear(rom1, 1, 0);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000008);  // write status
    machine.writeLinear(rom1, 1, 0x80);
    machine.delayMs(6);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000001);
    machine.writeLinear(rom1, 1, 0);
    machine.writeLinear(regs1 + 0x1C0, 4, 0x09000000);
    // Card 2: pins on, a protected write of one byte.
    const uint32_t regs2 = mapPhysical(machine, readConfig(machine, 3, 0x10) & ~0xFu, 0x2000000);
    writeConfig(machine, 3, 0x3C, 0x05);  // interrupt line
    seen += hex(machine.readLinear(regs2 + 0x2000, 4)) + " " + hex(machine.readLinear(regs2 + sim::NvChip::kSerialLines, 4)) + " ";
    machine.writeLinear(regs2 + 0x2000, 4, 0xCAFE);
    machine.writeLinear(regs2 + sim::NvChip::kPromPins, 4, 0);
    const uint32_t window2 = regs2 + sim::NvChip::kRomWindow;
    machine.writeLinear(window2 + 0x40, 1, 0x77);  // a plain write: stored only without data protection
    for (auto [address, value] : program) machine.writeLinear(window2 + address, 1, value);
    seen += hex(machine.readLinear(window2, 4)) + " ";
    machine.delayMs(10);  // the page's write cycle
    const std::pair<uint32_t, uint8_t> protectionOff[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                                                          {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20}};
    for (auto [address, value] : protectionOff) machine.writeLinear(window2 + address, 1, value);
    machine.writeLinear(regs2 + sim::NvChip::kSerialLines, 4, sim::NvSerialLines::kDrive | sim::NvSerialLines::kClock);
    // The motherboard.
    seen += hex(machine.in(0x61, 1) & 0x0F) + " ";
    seen += hex(machine.readLinear(0x500, 4)) + " " + hex(machine.readLinear(0x9FFFC, 4)) + " ";
    machine.writeLinear(0x500, 4, 0xDEADBEEF);
    machine.writeLinear(0x9FFFC, 4, 0xFEEDF00D);  // the last page of conventional memory
    machine.writeLinear(0x417, 1, 0x40);
    machine.out(0x43, 1, 0xB6);
    machine.out(0x42, 1, 0x29);
    machine.out(0x42, 1, 0x01);
    machine.out(0x61, 1, 0x03);
    machine.delayMs(3);
    machine.out(0x61, 1, 0x00);
    machine.out(0x61, 1, 0x03);  // and sounding as the run stops
    seen += machine.keyAvailable() ? "key " : "none ";
    seen += hex(uint32_t(machine.readKey())) + " ";
    platform::Registers regs;
    regs.eax = 0x0E41;  // teletype "A"
    machine.intCall(0x10, regs);
    seen += hex(machine.clockMs());
    return seen;
}

class MachineReset : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> image(0x20000);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 5);
        std::FILE* file = std::fopen((folder_.path() / "card0.rom").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), file), image.size());
        std::fclose(file);
        console_ = std::tmpfile();
        ASSERT_NE(console_, nullptr);
    }
    void TearDown() override {
        sim::setCurrentMachine(nullptr);
        if (console_) std::fclose(console_);
    }

    std::unique_ptr<sim::Machine> load() {
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = "yn";
        options.accessLogs = true;
        options.console = console_;
        return sim::Machine::fromText(kMachine, folder_.path(), options);
    }

    scenario::Directory folder_;
    std::FILE* console_ = nullptr;
};

TEST_F(MachineReset, ShowsWhatAFreshlyLoadedMachineShowsAndGoesOnAsItDoes) {
    std::unique_ptr<sim::Machine> fresh = load();
    std::unique_ptr<sim::Machine> used = load();
    const auto powerUp = stateOf(*fresh);
    const std::string firstRun = run(*used);
    const auto afterRun = stateOf(*used);
    // The run reached every part of the state compared but these.
    const std::set<std::string> unchanged = {"vectors", "ended", "card 0 controller", "card 0 frames",
                                             "card 0 next event", "card 1 next event"};
    for (const auto& [what, shown] : powerUp)
        if (!unchanged.contains(what)) {
            EXPECT_NE(afterRun.at(what), shown) << what << " did not change in the run";
        }

    used->reset();
    const auto afterReset = stateOf(*used);
    for (const auto& [what, shown] : powerUp) EXPECT_EQ(afterReset.at(what), shown) << what;
    EXPECT_EQ(afterReset.size(), powerUp.size());

    // Whatever was left inside (modes, latches, key position, busy periods)
    // shows in a second run: it goes as the fresh machine's first run.
    const std::string freshRun = run(*fresh);
    EXPECT_EQ(freshRun, firstRun);
    EXPECT_EQ(run(*used), freshRun);
    const auto freshAfter = stateOf(*fresh);
    const auto usedAfter = stateOf(*used);
    for (const auto& [what, shown] : freshAfter) EXPECT_EQ(usedAfter.at(what), shown) << what;
}

// The vectors, the cursor and the keyboard's shift byte are written in
// place, never through the bus: a reset clears them all the same.
TEST_F(MachineReset, ClearsTheBiosAreasWrittenInPlace) {
    std::unique_ptr<sim::Machine> fresh = load();
    std::unique_ptr<sim::Machine> used = load();
    platform::Registers regs;
    regs.eax = 0x0201;  // set real-mode vector 60h
    regs.ebx = 0x60;
    regs.ecx = 0x1234;
    regs.edx = 0x5678;
    used->intCall(0x31, regs);
    regs = {};
    regs.eax = 0x0200;  // cursor to row 5, column 7
    regs.edx = 0x0507;
    used->intCall(0x10, regs);
    used->keyAvailable();
    ASSERT_NE(std::as_const(*used).ram(), std::as_const(*fresh).ram());

    used->reset();
    EXPECT_EQ(std::as_const(*used).ram(), std::as_const(*fresh).ram());
}

TEST_F(MachineReset, EndsAfterAResetAsBeforeIt) {
    std::unique_ptr<sim::Machine> machine = load();
    run(*machine);
    EXPECT_EQ(machine->readKey(), 'n');
    EXPECT_THROW(machine->readKey(), sim::ProgramExit);  // no more keys
    ASSERT_TRUE(machine->ended());
    machine->reset();
    EXPECT_FALSE(machine->ended());
    run(*machine);
    EXPECT_EQ(machine->readKey(), 'n');
    try {
        machine->readKey();
        FAIL() << "a third key was read";
    } catch (const sim::ProgramExit& end) {
        EXPECT_EQ(end.status, sim::kExitNoMoreKeys);
    }
    EXPECT_NE(machine->trace().lines().back().find("\"exit\""), std::string::npos);
}

// A card that cannot power up in place is built anew: the new one shows its
// power-up contents and takes the old one's place on the bus.
TEST(MachineResetCards, BuildsACardThatCannotPowerUpInPlaceAnew) {
    std::vector<simtest::TestCard*> built;
    sim::MachineOptions options;
    options.throwOnExit = true;
    options.cardFactory = [&](const sim::CardDescription&, sim::VirtualClock&, std::function<void()> onBusWrite) {
        auto card = std::make_unique<simtest::TestCard>(std::move(onBusWrite));
        built.push_back(card.get());
        return std::unique_ptr<sim::CardDevice>(std::move(card));
    };
    scenario::Directory folder;
    auto machine =
        sim::Machine::fromText("[[card]]\nat = \"01:00.0\"\nvendor = 0x1234\ndevice = 0x5678\n", folder.path(), options);
    ASSERT_EQ(built.size(), 1u);
    writeConfig(*machine, 1, 0x04, 0x0002);
    const uint32_t bar0 = mapPhysical(*machine, readConfig(*machine, 1, 0x10) & ~0xFu, 0x10000);
    machine->writeLinear(bar0 + 8, 1, 0x5A);

    machine->reset();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(&machine->card(0), built[1]);
    EXPECT_TRUE(built[1]->log.empty());
    writeConfig(*machine, 1, 0x04, 0x0002);
    const uint32_t again = mapPhysical(*machine, readConfig(*machine, 1, 0x10) & ~0xFu, 0x10000);
    EXPECT_EQ(machine->readLinear(again + 8, 1), 0u);
    EXPECT_EQ(built[1]->log.size(), 1u);
}

}  // namespace
