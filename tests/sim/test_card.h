// A card for the machine's own tests: its ranges hold plain storage, it logs
// every access the machine routes to it and calls onBusWrite for each write,
// so tests see exactly what reached the card. It stands for no real chip.
//   BAR0 memory 64 KB, BAR1 I/O 256 bytes, BAR2 memory 4 KB, expansion ROM 64 KB.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/card.h"
#include "sim/machine.h"

namespace simtest {

class TestCard : public sim::CardDevice {
public:
    struct Access {
        int index;
        uint32_t offset;
        int bytes;
        bool write;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };

    explicit TestCard(std::function<void()> onBusWrite) : onBusWrite_(std::move(onBusWrite)) {
        storage_[0].assign(0x10000, 0);
        storage_[1].assign(0x100, 0);
        storage_[2].assign(0x1000, 0);
        // Made once: many tests build machines of these cards.
        static const std::vector<uint8_t> kRomPattern = [] {
            std::vector<uint8_t> pattern(0x10000);
            for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
            return pattern;
        }();
        range(kRom) = kRomPattern;
    }

    sim::BarShape barShape(int index) const override {
        switch (index) {
        case 0: return {sim::BarShape::Memory, 0x10000};
        case 1: return {sim::BarShape::Io, 0x100};
        case 2: return {sim::BarShape::Memory, 0x1000};
        default: return {};
        }
    }
    uint32_t romSize() const override { return 0x10000; }

    uint32_t read(int index, uint32_t offset, int bytes) override {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t(range(index).at(offset + i)) << (8 * i);
        log.push_back({index, offset, bytes, false, value});
        return value;
    }
    void write(int index, uint32_t offset, int bytes, uint32_t value) override {
        log.push_back({index, offset, bytes, true, value});
        if (index == kRom) return;
        for (int i = 0; i < bytes; ++i) range(index).at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        if (onBusWrite_) onBusWrite_();
    }
    uint64_t nextEventNs() const override { return nextEvent; }
    void saveImage() override { ++saves; }
    // A card whose image a run changed, so that every end saves it.
    bool imageChanged() const override { return true; }

    std::vector<Access> log;
    uint64_t nextEvent = sim::kNever;
    int saves = 0;

private:
    std::function<void()> onBusWrite_;
    std::vector<uint8_t>& range(int index) { return storage_[index == kRom ? 3 : index]; }
    std::vector<uint8_t> storage_[4];
};

// Machine options for in-process tests: chip cards become TestCards, ends
// throw ProgramExit, keys come from `keys`, video output goes to `console`.
inline sim::MachineOptions testOptions(std::string keys = "", std::FILE* console = stdout) {
    sim::MachineOptions options;
    options.throwOnExit = true;
    options.keys = std::move(keys);
    options.console = console;
    options.cardFactory = [](const sim::CardDescription& card, sim::VirtualClock& clock,
                             std::function<void()> onBusWrite) -> std::unique_ptr<sim::CardDevice> {
        if (card.kind == sim::ChipKind::Plain) return sim::makeCardDevice(card, clock, std::move(onBusWrite));
        return std::make_unique<TestCard>(std::move(onBusWrite));
    };
    return options;
}

inline std::unique_ptr<sim::Machine> testMachine(const std::string& toml, std::string keys = "",
                                                 std::FILE* console = stdout) {
    return std::make_unique<sim::Machine>(sim::parseMachineText(toml, "."), testOptions(std::move(keys), console));
}

inline TestCard& testCard(sim::Machine& machine, size_t index) { return dynamic_cast<TestCard&>(machine.card(index)); }

}  // namespace simtest
