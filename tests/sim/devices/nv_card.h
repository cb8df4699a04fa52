// An NVIDIA chip with a catalogue part fitted by makeNvChip, driven as the
// board's software would: the PROM pins, the ROM window at 300000h and the
// bit-banged serial lines of register 1204h (a read-modify-write each, every
// access 0.25 us on the clock).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/nv_chip.h"
#include "tests/sim/devices/nv_serial_lines.h"

namespace sim::testing {

class NvCard : public NvSerialLines<NvCard> {
public:
    static constexpr uint32_t kPins = 0x1850, kWindow = 0x300000;
    static constexpr uint64_t kAccessNs = 250;

    explicit NvCard(NvChipConfig config) {
        chip = makeNvChip(config, clock, [this] { ++busWrites; });
        chip->write(0, kPins, 4, 0);
    }
    NvCard(const char* part, bool serial) : NvCard(configFor(part, serial)) {}
    // The chip counts bus writes into this card and runs on its clock.
    NvCard(const NvCard&) = delete;
    NvCard& operator=(const NvCard&) = delete;

    static NvChipConfig configFor(const char* part, bool serial) {
        NvChipConfig config;
        config.serial = serial;
        config.flash.part = part;
        return config;
    }

    NvChip& nv() { return dynamic_cast<NvChip&>(*chip); }
    std::vector<uint8_t>& contents() { return nv().part()->contents(); }

    uint32_t reg(uint32_t offset) {
        clock.advanceNs(kAccessNs);
        return chip->read(0, offset, 4);
    }
    void setReg(uint32_t offset, uint32_t value) {
        clock.advanceNs(kAccessNs);
        chip->write(0, offset, 4, value);
    }
    uint8_t rom(uint32_t n) {
        clock.advanceNs(kAccessNs);
        return static_cast<uint8_t>(chip->read(0, kWindow + n, 1));
    }
    void writeRom(uint32_t n, uint8_t value) {
        clock.advanceNs(kAccessNs);
        chip->write(0, kWindow + n, 1, value);
    }
    // The JEDEC command cycles through the window: AA/55 at 5555h/2AAAh, then
    // each byte of `tail` at 5555h.
    void jedec(std::initializer_list<uint8_t> tail) {
        for (uint8_t command : tail) {
            writeRom(0x5555, 0xAA);
            writeRom(0x2AAA, 0x55);
            writeRom(0x5555, command);
        }
    }

    // A command in a serial phase of its own.
    std::vector<uint8_t> command(const std::vector<uint8_t>& out, int responseBytes = 0) {
        spiBegin();
        auto in = frame(out, responseBytes);
        spiEnd();
        return in;
    }
    uint8_t status() { return command({0x05}, 1)[0]; }
    // Polls RDSR until bit 0 clears; the time it took, or ~0 when it never did.
    uint64_t waitReady(uint64_t limitNs = 60 * kSecond, uint64_t stepNs = 100 * kUs) {
        const uint64_t start = clock.nowNs();
        while (status() & 0x01) {
            if (clock.nowNs() - start > limitNs)
                return ~uint64_t{0};
            clock.advanceNs(stepNs);
        }
        return clock.nowNs() - start;
    }

    static constexpr uint64_t kSecond = 1000 * kMs;

    VirtualClock clock;
    int busWrites = 0;
    std::unique_ptr<CardDevice> chip;
};

}  // namespace sim::testing
