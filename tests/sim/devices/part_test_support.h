// Helpers for driving a simulated flash part through its bus, as a board
// would, in the device-model tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/flash/catalogue.h"
#include "sim/flash/part_tables.h"

namespace sim::testing {

// Builds simulated flash parts on a caller's clock and drives them through their bus: unlock and
// command writes for parallel parts, select-to-deselect frames for serial ones. Commands return at
// once and leave the part busy; only the two wait helpers advance the clock, so otherwise the test
// has to do it. Both waits poll first and step afterwards, and give kNever past their limit. Table
// lookups and the event count let a test compare behaviour with the catalogue and the log.
inline FlashSetup protection(bool on) {
    FlashSetup setup;
    setup.protectedAtPowerUp = on;
    return setup;
}

inline FlashSetup withFaults(const FlashFaults& faults, bool protectedAtPowerUp = false) {
    FlashSetup setup;
    setup.protectedAtPowerUp = protectedAtPowerUp;
    setup.faults = faults;
    return setup;
}

inline std::unique_ptr<ParallelFlash> makeParallel(const std::string& name, VirtualClock& clock,
                                                   const FlashSetup& setup = {}) {
    auto part = makeFlashPart(name, clock, setup);
    auto* parallel = dynamic_cast<ParallelFlash*>(part.get());
    if (!parallel)
        ADD_FAILURE() << name << " is no parallel part of the catalogue";
    // The cast pointer refers to the same object, so the first owner lets go before the second
    // takes it; two owners would delete the part twice.
    part.release();
    return std::unique_ptr<ParallelFlash>(parallel);
}

inline std::unique_ptr<SpiFlash> makeSpi(const std::string& name, VirtualClock& clock,
                                         const FlashSetup& setup = {}) {
    auto part = makeFlashPart(name, clock, setup);
    auto* spi = dynamic_cast<SpiFlash*>(part.get());
    if (!spi)
        ADD_FAILURE() << name << " is no serial part of the catalogue";
    part.release();
    return std::unique_ptr<SpiFlash>(spi);
}

inline std::vector<std::string> partNames(PartBus bus) {
    std::vector<std::string> names;
    for (const PartSummary* part : allParts())
        if (part->bus == bus)
            names.emplace_back(part->name);
    return names;
}

// A part's row in the tables, by name.
inline const JedecPart& jedecRow(const std::string& name) {
    // Must be a reference: the row itself is returned, and a loop copy would be gone by then.
    for (const JedecPart& p : jedecParts())
        if (p.name == name)
            return p;
    throw std::runtime_error("no JEDEC row " + name);
}
inline const SpiPart& spiRow(const std::string& name) {
    for (const SpiPart& p : spiParts())
        if (p.name == name)
            return p;
    throw std::runtime_error("no SPI row " + name);
}

// Counts over the whole log, not since the last call, so an expected number includes earlier steps
// of the test.
inline size_t countEvents(const FlashPart& part, FlashAction action, FlashOutcome outcome) {
    const FlashLog& log = part.accessLog();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const FlashEvent& e) {
        return e.action == action && e.outcome == outcome;
    }));
}

// ---- parallel ----------------------------------------------------------------

inline void unlock(ParallelFlash& part, uint32_t a1 = 0x5555, uint32_t a2 = 0x2AAA) {
    part.write(a1, 0xAA);
    part.write(a2, 0x55);
}

inline void command(ParallelFlash& part, uint8_t code, uint32_t a1 = 0x5555,
                    uint32_t a2 = 0x2AAA) {
    unlock(part, a1, a2);
    part.write(a1, code);
}

// Address 0 gives the low byte and address 1 the high one, so BFh and 42h become 0x42BF. F0h must
// follow, or later reads would still return the ID instead of the array.
inline uint16_t readId(ParallelFlash& part, uint32_t a1 = 0x5555, uint32_t a2 = 0x2AAA) {
    command(part, 0x90, a1, a2);
    uint16_t id = static_cast<uint16_t>(part.read(0) | (part.read(1) << 8));
    command(part, 0xF0, a1, a2);
    return id;
}

inline void programByte(ParallelFlash& part, uint32_t address, uint8_t value) {
    command(part, 0xA0);
    part.write(address, value);
}

inline void chipErase(ParallelFlash& part) {
    // Six writes in all: 80h only prepares the erase, and a second unlock with 10h starts it.
    command(part, 0x80);
    command(part, 0x10);
}

// Polls with the toggle bit until two reads agree, stepping the clock by
// `stepNs`; returns the virtual time the part was busy (kNever if it never
// settled within `limitNs`).
inline uint64_t waitToggleDone(ParallelFlash& part, VirtualClock& clock, uint32_t address,
                               uint64_t stepNs, uint64_t limitNs) {
    uint64_t start = clock.nowNs();
    while (clock.nowNs() - start <= limitNs) {
        // A busy part flips the toggle bit on each read, so equal values mean it is done. An idle
        // part gives 0; otherwise the time is rounded up to a whole step, as 15 us for a 14 us
        // program polled every 5 us.
        uint8_t a = part.read(address);
        uint8_t b = part.read(address);
        if (a == b)
            return clock.nowNs() - start;
        clock.advanceNs(stepNs);
    }
    return kNever;
}

// ---- serial --------------------------------------------------------------------

inline std::vector<uint8_t> frame(SpiFlash& part, const std::vector<uint8_t>& out,
                                  size_t responseBytes = 0) {
    part.select();
    for (uint8_t byte : out)
        part.transfer(byte);
    std::vector<uint8_t> response(responseBytes);
    for (auto& byte : response)
        byte = part.transfer(0x00);
    // Serial parts start a program or erase when chip select rises, so the frame must be closed
    // before the status is asked for.
    part.deselect();
    return response;
}

inline uint8_t readStatus(SpiFlash& part) { return frame(part, {0x05}, 1)[0]; }
inline void writeEnable(SpiFlash& part) { frame(part, {0x06}); }

inline std::vector<uint8_t> readBytes(SpiFlash& part, uint32_t address, size_t n) {
    return frame(part, {0x03, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}, n);
}

inline std::vector<uint8_t> withAddress(uint8_t opcode, uint32_t address,
                                        std::vector<uint8_t> data = {}) {
    // The address goes high byte first: 02h, 0x100 and {12h} give 02 00 01 00 12. Without data the
    // result is the four bytes a sector erase needs.
    std::vector<uint8_t> bytes = {opcode, uint8_t(address >> 16), uint8_t(address >> 8),
                                  uint8_t(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Steps the clock until the busy bit clears; returns the time it took, or
// kNever past `limitNs`.
inline uint64_t waitReady(SpiFlash& part, VirtualClock& clock, uint64_t stepNs, uint64_t limitNs) {
    uint64_t start = clock.nowNs();
    while (clock.nowNs() - start <= limitNs) {
        if ((readStatus(part) & 1) == 0)
            return clock.nowNs() - start;
        clock.advanceNs(stepNs);
    }
    return kNever;
}

// The same frame driven bit by bit, SPI mode 0, sampling SO before each clock
// as the NVIDIA bit-banged lines do.
inline std::vector<uint8_t> bitFrame(SpiFlash& part, const std::vector<uint8_t>& out,
                                     size_t responseBytes) {
    part.select();
    std::vector<uint8_t> in;
    auto shift = [&](uint8_t byte) {
        uint8_t got = 0;
        for (int bit = 7; bit >= 0; --bit) {
            // Sampled before the clock, so a response arrives one bit late: the first sample is
            // the level left by the previous clock, and the last bit of an answer needs one more
            // byte to be seen.
            got = static_cast<uint8_t>((got << 1) | (part.outputBit() ? 1 : 0));
            part.clockBit((byte >> bit) & 1);
        }
        return got;
    };
    for (uint8_t byte : out)
        shift(byte);
    for (size_t i = 0; i < responseBytes; ++i)
        in.push_back(shift(0x00));
    part.deselect();
    return in;
}

}  // namespace sim::testing
