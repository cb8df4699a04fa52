// One ATI card with a serial part behind its ROM controller, set up for flash
// work as the commands do (access set-up, ROM write access on), for the
// tests of the serial procedures and the lock probe.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ati/adapter/setup_access.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "hw/physical_memory.h"
#include "sim/flash/catalogue.h"
#include "tests/support/machine_file.h"
#include "tests/support/machine_fixture.h"

namespace serial_test {

constexpr uint8_t kBus = 1;
constexpr uint8_t kDevfn = 0;

// What a BIOS looks like to the procedures: 55h AAh, then bytes that are
// never FFh, so an erased or a half-written part always shows.
inline std::vector<uint8_t> biosPattern(uint32_t size, uint8_t seed = 0) {
    std::vector<uint8_t> bytes(size);
    uint8_t* out = bytes.data();
    for (uint32_t i = 0; i < size; ++i) out[i] = uint8_t((i * 7 + (i >> 8) + seed) % 0xFE);
    if (size >= 2) bytes[0] = 0x55, bytes[1] = 0xAA;
    return bytes;
}

using machinefile::text;

struct CardSpec {
    std::string part = {};
    unsigned romType = 0;
    std::vector<uint8_t> image = {};  // empty: an erased part
    std::string atiExtra = {};        // more lines for [card.ati] (protected, id)
    std::string faults = {};          // lines for [card.fault]
    uint16_t device = 0x5159;
    std::string link = "agp";
};

class SerialCardTest : public MachineTest {
protected:
    // Boots the card, reads a serial definition for it and, unless only
    // booted, sets up access and switches ROM writes on.
    void bootCard(const CardSpec& card, bool setUp = true) {
        using machinefile::line;
        std::string table = line("rom_type", card.romType) + line("flash", card.part);
        if (!card.image.empty()) {
            // The simulator refuses an image longer than the part.
            const sim::PartSummary* summary = sim::findPartSummary(card.part);
            std::string image = text(card.image);
            if (summary != nullptr && image.size() > summary->size) image.resize(summary->size);
            folder().write("rom.bin", image);
            table += line("image", "rom.bin");
        }
        const std::string toml = machinefile::cardToml({.vendor = machinefile::kAti,
                                                        .device = card.device,
                                                        .pci = line("link", card.link),
                                                        .table = table + card.atiExtra,
                                                        .fault = card.faults});
        boot(toml);
        loadConfig("asic_sf 0 0 SERIAL FFFF 0 0\n");
        if (!setUp) return;
        const char* failure = SetupAccess(kBus, kDevfn, atiConfig.asics[0], regs, window, kSetupWrite);
        ASSERT_EQ(failure, nullptr) << failure;
        setRomWriteAccess(kBus, kDevfn, regs, true);
        atiChip().controller().clearFrames();
    }

    // The part's contents as the window shows them (no bus access).
    std::vector<uint8_t> rom() { return atiChip().windowImage(); }
    const std::vector<sim::SerialFrame>& frames() { return atiChip().controller().frames(); }
    uint32_t instructionRegister() { return atiChip().controller().instruction(); }
    uint32_t controlRegister() { return atiChip().controller().storedControl(); }
    double nowMs() { return double(machine().clock().nowNs()) / 1e6; }

    // Calls visit for each frame of the part's own traffic (the controller's
    // hidden busy polls left out), in order. A whole-window read logs a frame
    // a byte: the log is walked in place, never copied.
    template <typename Visit>
    void forEachCommandFrame(Visit&& visit) {
        const std::vector<sim::SerialFrame>& log = frames();
        const sim::SerialFrame* end = log.data() + log.size();
        for (const sim::SerialFrame* f = log.data(); f != end; ++f)
            if (!f->statusPoll) visit(*f);
    }
    // Those frames as a copy, for the tests that look at a short procedure's.
    std::vector<sim::SerialFrame> commandFrames() {
        std::vector<sim::SerialFrame> out;
        forEachCommandFrame([&out](const sim::SerialFrame& f) { out.push_back(f); });
        return out;
    }
    // Page program frames (opcode 02h) in order, as (address, count).
    std::vector<std::pair<uint32_t, uint32_t>> programFrames() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        forEachCommandFrame([&out](const sim::SerialFrame& f) {
            if (f.opcode == 0x02) out.emplace_back(f.address, f.count);
        });
        return out;
    }
    std::vector<uint8_t> opcodesSent(bool withoutReads = true) {
        std::vector<uint8_t> out;
        forEachCommandFrame([&](const sim::SerialFrame& f) {
            if (!withoutReads || (f.opcode != 0x03 && f.opcode != 0x05)) out.push_back(f.opcode);
        });
        return out;
    }

    RegisterAperture regs;
    RomWindow window;
};

}  // namespace serial_test
