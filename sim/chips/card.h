// The device side of one simulated PCI function. The machine (sim/machine.*)
// owns configuration space, decodes addresses and ports, and routes each
// access that hits one of the card's base address registers or its enabled
// expansion ROM to the card, as an offset inside that range.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/flash/clock.h"

namespace sim {

struct BarShape {
    enum Kind { Unused, Memory, Io } kind = Unused;
    uint32_t size = 0;  // a power of two; decides the writable address bits
};

// One-byte reads of a card range that the card answers from an array it
// holds: each read at offset o of the range gives bytes[o & mask], moves the
// clock on by readNs (before the CPU's own access cost) and does nothing
// else, whatever the time, for as long as both counters in `watched` keep
// the values they have now. bytes null: the range's reads are not such.
struct StreamedReads {
    const uint8_t* bytes = nullptr;
    uint32_t mask = 0;
    uint64_t readNs = 0;
    const uint64_t* watched[2] = {};
};

class CardDevice {
public:
    virtual ~CardDevice() = default;
    // Base address registers 10h..24h (index 0..5).
    virtual BarShape barShape(int index) const { (void)index; return {}; }
    // Size of the expansion ROM range (register 30h), 0 = none.
    virtual uint32_t romSize() const { return 0; }
    // An access of 1, 2 or 4 bytes at `offset` inside BAR `index`, or inside
    // the expansion ROM range when index is kRom. Little endian.
    static constexpr int kRom = -1;
    virtual uint32_t read(int index, uint32_t offset, int bytes) { (void)index; (void)offset; (void)bytes; return 0xFFFFFFFFu; }
    virtual void write(int index, uint32_t offset, int bytes, uint32_t value) { (void)index; (void)offset; (void)bytes; (void)value; }
    // False when the write would leave everything the card shows as it is
    // (a register rewritten with its own value): busy waits that rewrite a
    // control register before each poll are still recognised as waits.
    virtual bool writeChanges(int index, uint32_t offset, int bytes, uint32_t value) const {
        (void)index; (void)offset; (void)bytes; (void)value;
        return true;
    }
    // `length` bytes from `offset` on, as that many one-byte reads one after
    // another give them, each read followed by accessNs on the clock: where
    // reading them one by one could not differ (nothing changes with the
    // reads or with the time they take, nothing is logged or counted).
    // Returns how many bytes it read so, having moved the clock on for them;
    // 0 when they are to be read one by one.
    virtual uint32_t readSpan(int index, uint32_t offset, uint8_t* destination, uint32_t length, VirtualClock& clock,
                              uint64_t accessNs) {
        (void)index; (void)offset; (void)destination; (void)length; (void)clock; (void)accessNs;
        return 0;
    }
    // `length` one-byte writes from `offset` on, each followed by accessNs on
    // the clock, taken at once where that cannot differ from writing them one
    // by one (the same frames, parts and registers, at the same moments).
    // Returns how many it took so, having moved the clock on for them; 0 when
    // they are to be written one by one.
    virtual uint32_t writeSpan(int index, uint32_t offset, const uint8_t* source, uint32_t length,
                               VirtualClock& clock, uint64_t accessNs) {
        (void)index; (void)offset; (void)source; (void)length; (void)clock; (void)accessNs;
        return 0;
    }
    // The reads of range `index` from now on, where they are streamed
    // reads (see StreamedReads): the machine then takes them itself.
    virtual StreamedReads streamedReads(int index) {
        (void)index;
        return {};
    }
    // Earliest virtual time something the card shows changes by itself.
    virtual uint64_t nextEventNs() const { return kNever; }
    // False where a read can change only through the program's own accesses
    // (a register software drives and reads back): a repeat of such a read is
    // a read-back, never a wait, and the machine does not move its clock on.
    virtual bool readMayChangeByItself(int index, uint32_t offset) const {
        (void)index; (void)offset;
        return true;
    }
    // Called at every end of the run that changed the flash contents: write
    // them back.
    virtual void saveImage() {}
    // Whether the flash contents differ from what the image file gave at
    // power-up: a run that only read the card leaves its file alone, so a
    // folder the user cannot write still serves -i, -v, -c and -s.
    virtual bool imageChanged() const { return false; }
    // Whether the card's flash part and controller keep the logs tests read.
    virtual void keepAccessLogs(bool keep) { (void)keep; }
    // Powers the card up again as it was built (its image file read again),
    // in place: its arrays keep their buffers. False for a card that cannot;
    // the machine then builds it anew.
    virtual bool powerUp() { return false; }
};

}  // namespace sim
