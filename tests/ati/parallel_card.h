// One ATI card with a parallel flash part on a simulated machine, reached the
// way the flash command reaches it: set up for writing, ROM writes passed
// through, the chip identified. Used by the parallel flash tests.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "hw/physical_memory.h"
#include "sim/flash/catalogue.h"
#include "tests/support/machine_file.h"
#include "tests/support/machine_fixture.h"

namespace parallel_test {

constexpr uint8_t kBus = 1, kDevfn = 0;

struct CardSpec {
    std::string part = "SST39VF010";
    std::string wiring = "normal";
    uint16_t device = 0x5159;
    unsigned strap = 0;
    unsigned romType = 4;
    std::string link = "agp";
    std::string atiExtra{};  // more [card.ati] lines, e.g. "protected = false"
    std::string fault{};     // [card.fault] lines
};

// The flash parts vevederu.cfg knows, and one chip definition a device.
inline const char* const kConfig =
    "asic 5159 FFFF RV100 FFFF 0 0\n"
    "asic 514C FFFF R200 FFFF 0 0\n"
    "asic 5B60 FFFF RV370 FFFF 0 0\n"
    "rom D5BF SST39VF010 20000 0\n"
    "rom 07BF SST29EE010 20000 128\n"
    "rom 5D1F AT29C512 10000 128\n"
    "rom 031F AT49F512 10000 0\n"
    "rom A137 A290011 20000 0\n";

// Not all FFh and different at every offset from a shifted copy of itself,
// so a byte written to the wrong place or not written at all shows.
inline std::vector<uint8_t> pattern(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint8_t* out = bytes.data();
    uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = uint8_t(x >> 24);
    }
    if (size >= 2) {
        bytes[0] = 0x55;
        bytes[1] = 0xAA;
    }
    return bytes;
}

// The image file of a part: the simulator refuses one longer than the part,
// so a pattern of the window's size is cut to a smaller part's size.
inline std::string imageFor(const std::string& part, const std::vector<uint8_t>& rom) {
    const sim::PartSummary* summary = sim::findPartSummary(part);
    size_t size = summary != nullptr && summary->size < rom.size() ? summary->size : rom.size();
    return machinefile::text(std::span(rom).first(size));
}

inline std::string cardToml(const CardSpec& card) {
    using machinefile::line;
    return machinefile::cardToml({.vendor = machinefile::kAti,
                                  .device = card.device,
                                  .pci = line("link", card.link) +
                                         "bar0 = 0xE0000000\nbar2 = 0xE8000000\nrom_bar = 0xE8020000\n",
                                  .table = line("rom_type", card.romType) + line("strap", card.strap) +
                                           line("flash", card.part) + line("wiring", card.wiring) +
                                           line("image", "card0.rom") + card.atiExtra + "\n",
                                  .fault = card.fault.empty() ? "" : card.fault + "\n"});
}

class ParallelCard : public MachineTest {
protected:
    // Boots the card with `rom` in its part and sets it up for writing.
    void openCard(const CardSpec& card, const std::vector<uint8_t>& rom) {
        folder().write("card0.rom", imageFor(card.part, rom));
        boot(cardToml(card));
        loadConfig(kConfig);
        AsicDef* asic = nullptr;
        for (int i = 0; i < atiConfig.asicCount; ++i)
            if (atiConfig.asics[i].deviceId == card.device) asic = &atiConfig.asics[i];
        ASSERT_NE(asic, nullptr);
        ASSERT_EQ(SetupAccess(kBus, kDevfn, *asic, regs, window, kSetupWrite), nullptr);
        setRomLineMap(0);  // as the flash command does before identifying
        setRomWriteAccess(kBus, kDevfn, regs, true);
        identifyChip(kBus, kDevfn);
        romType = readRegByte(regs, 0xE6) >> 4;
    }

    std::vector<uint8_t> rom() { return atiChip().windowImage(); }
    sim::ParallelFlash& part() { return *dynamic_cast<sim::ParallelFlash*>(atiChip().part()); }
    size_t countLogged(sim::FlashAction action, sim::FlashOutcome outcome = sim::FlashOutcome::Done) {
        size_t n = 0;
        for (const sim::FlashEvent& e : part().accessLog())
            if (e.action == action && e.outcome == outcome) ++n;
        return n;
    }
    double virtualSeconds() { return double(machine().clock().nowNs()) / 1e9; }

    RegisterAperture regs;
    RomWindow window;
    unsigned romType = 0;
};

}  // namespace parallel_test
