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

namespace sim::testing {

class NvCard {
public:
    static constexpr uint32_t kLines = 0x1204, kPins = 0x1850, kWindow = 0x300000;
    static constexpr uint32_t kDrive = 0x01, kCsHigh = 0x02, kSck = 0x04, kDataOut = 0x08, kDataIn = 0x10;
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

    void lines(uint32_t set, uint32_t clear) { setReg(kLines, (reg(kLines) | set) & ~clear); }
    void spiBegin() { lines(kDrive | kCsHigh, kSck); }
    void spiEnd() { lines(0, kDrive); }
    void clockPulse() {
        lines(kSck, 0);
        lines(0, kSck);
    }
    void sendByte(uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1)
                lines(kDataOut, 0);
            else
                lines(0, kDataOut);
            clockPulse();
        }
    }
    uint8_t readByte() {
        uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            byte = static_cast<uint8_t>((byte << 1) | ((reg(kLines) & kDataIn) ? 1 : 0));
            clockPulse();
        }
        return byte;
    }
    // One command inside a serial phase: select, bytes out, bytes in, deselect.
    std::vector<uint8_t> frame(const std::vector<uint8_t>& out, int responseBytes = 0) {
        lines(0, kCsHigh);
        for (uint8_t b : out)
            sendByte(b);
        std::vector<uint8_t> in;
        for (int i = 0; i < responseBytes; ++i)
            in.push_back(readByte());
        lines(kCsHigh, 0);
        return in;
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
