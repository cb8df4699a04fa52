// What the chip models (sim/chips/) see of a flash part: a parallel part is
// a byte bus in chip address space, a serial part is an SPI slave. The chip
// model owns the board layer (wiring, window size, image byte order); parts
// know only chip addresses and their own contents.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sim/flash/clock.h"
#include "sim/flash/flash_log.h"

namespace sim {

// The faults of machine.toml's [card.fault], as they apply to one part.
// stuck holds chip addresses (the chip model translates window offsets).
struct FlashFaults {
    std::vector<uint32_t> stuck;
    bool eraseHangs = false;
    bool busy = false;
    bool ignoreWrites = false;
    bool unprotectedWrites = false;
    bool welStuck = false;
};

// How a part is built for one card.
struct FlashSetup {
    bool protectedAtPowerUp = false;  // resolved default already applied
    bool hasIdOverride = false;
    uint8_t idMaker = 0, idDevice = 0;
    // A maker of a later JEDEC bank: that many continuation codes (7Fh) come
    // before the maker byte in the SPI answers that give their bytes once.
    uint8_t idContinuations = 0;
    FlashFaults faults;
    // Called once for every bus write that reaches the part (command cycles
    // and data alike, SPI: every byte clocked in); the machine counts them
    // for power_cut.
    std::function<void()> onBusWrite;
};

class FlashPart {
public:
    virtual ~FlashPart() = default;
    virtual const std::string& name() const = 0;
    // The array, in chip address order; size() is the part's size.
    virtual std::vector<uint8_t>& contents() = 0;
    // The earliest virtual time at which something the part shows may change
    // by itself (end of a busy period, a page load window closing), or kNever.
    virtual uint64_t nextEventNs() const = 0;
    // The array, when a read of the part (a bus read; a READ frame of a
    // serial part) gives its bytes now and goes on giving them without a
    // write, and reads leave no trace: not busy, in no other mode, no bus
    // cycle counted. Otherwise null: the part is to be read cycle by cycle.
    virtual const std::vector<uint8_t>* arrayShownOnRead() { return nullptr; }
    // Back to the state construction left: contents all FFh (erased), no
    // mode, no busy period, the power-up protection, an empty log. The
    // array keeps its buffer, so a machine powered up again allocates none.
    // False for a part that cannot: its card is then built anew.
    virtual bool powerUp() { return false; }
    // What the part recognised, carried out and ignored, in order (for tests).
    virtual const FlashLog& accessLog() const {
        static const FlashLog empty;
        return empty;
    }
    // A part keeps its log unless told otherwise: a machine that no test
    // reads switches it off, so the simulator's memory does not grow with
    // the run.
    void keepAccessLog(bool keep) { keepLog_ = keep; }

protected:
    bool keepLog_ = true;
};

class ParallelFlash : public FlashPart {
public:
    virtual uint8_t read(uint32_t chipAddress) = 0;
    virtual void write(uint32_t chipAddress, uint8_t value) = 0;
};

class SpiFlash : public FlashPart {
public:
    virtual void select() = 0;                   // CS# low
    virtual uint8_t transfer(uint8_t mosi) = 0;  // one byte, MSB first
    virtual void deselect() = 0;                 // CS# high: program/erase start here
    // A whole transaction: select, `out`, then response.size() bytes clocked
    // in while 00h goes out, deselect. A part may do it in one call.
    virtual void frame(std::span<const uint8_t> out, std::span<uint8_t> response) {
        select();
        for (uint8_t byte : out)
            transfer(byte);
        for (uint8_t& byte : response)
            byte = transfer(0x00);
        deselect();
    }
    // Bit level (the NVIDIA bit-banged lines): SPI mode 0.
    virtual void clockBit(bool mosi) = 0;        // rising edge latches mosi
    virtual bool outputBit() const = 0;          // what SO shows now

    // Counts the frames begun (CS# low); a part whose arrayShownOnRead()
    // gives its array counts them, for what it shows then changes only with
    // a frame.
    const uint64_t& framesBegun() const { return framesBegun_; }

protected:
    uint64_t framesBegun_ = 0;
};

}  // namespace sim
