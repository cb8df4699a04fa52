/*
 * Settles every card's base addresses in three passes over shared state: given addresses are
 * checked singly and recorded as ranges, the recorded ranges are compared with one another, and
 * each register left out then gets the lowest free range. An assigned range joins the same list,
 * so later searches step around it. The order matters: assigning before all given ranges are known
 * could hand out an address that a later card claims. A problem ends the run through
 * failMachineFile with the line of the entry concerned.
 */
#include "sim/pc/bar_layout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/pc/machine_description.h"

namespace sim {

namespace {

std::string hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

struct Range {
    bool io = false;
    uint64_t start = 0, end = 0;  // end exclusive
    size_t card = 0;
    std::string key;  // "bar0".."bar5" or "rom_bar"
    unsigned line = 0;
};

// Ports and memory are separate address spaces, so they never collide. With exclusive ends, 0x1000
// to 0x1100 and 0x1100 to 0x1200 only touch and do not overlap.
bool overlap(const Range& a, const Range& b) { return a.io == b.io && a.start < b.end && b.start < a.end; }

std::string describe(const Range& range, const MachineDescription& machine) {
    return "\"" + range.key + "\" of " + machine.cards[range.card].at.text() + " (" + hex(range.start) + " to " +
           hex(range.end - 1) + ")";
}

class Layout {
public:
    // Both arguments are held by reference and must outlive the object; ranges needs one entry per
    // card, in the same order, since one index serves all three lists.
    Layout(const MachineDescription& machine, const std::vector<CardRanges>& ranges)
        : machine_(machine), ranges_(ranges), result_(machine.cards.size()) {}

    std::vector<CardAddresses> run() {
        for (size_t i = 0; i < machine_.cards.size(); ++i) takeGiven(i);
        checkOverlaps();
        for (size_t i = 0; i < machine_.cards.size(); ++i) assignMissing(i);
        return result_;
    }

private:
    [[noreturn]] void fail(unsigned line, const std::string& problem) const {
        failMachineFile(machine_.sourceName, line, problem);
    }

    void takeGiven(size_t index) {
        const CardDescription& card = machine_.cards[index];
        const CardRanges& shape = ranges_[index];
        for (int bar = 0; bar < 6; ++bar) {
            // An explicit 0 is kept as "unassigned": it is stored but claims no range, and because
            // the entry is present assignMissing leaves it alone.
            if (!card.bars[bar]) continue;
            std::string key = "bar" + std::to_string(bar);
            const BarShape& bs = shape.bars[bar];
            uint32_t value = *card.bars[bar];
            unsigned line = card.barLines[bar];
            // Must precede the remainder below, which would divide by zero for a register of size
            // 0; fail does not return.
            if (bs.kind == BarShape::Unused || bs.size == 0)
                fail(line, "\"" + key + "\": this card has no base address register " + std::to_string(bar));
            if (value % bs.size != 0)
                fail(line, "\"" + key + "\" = " + hex(value) + " is not a multiple of its size " + hex(bs.size));
            // The sum is taken in 64 bits so that a value near 0xFFFFFFFF cannot wrap past the
            // check. 0xFF00 with size 0x100 ends exactly at 0x10000 and is accepted.
            if (bs.kind == BarShape::Io && uint64_t(value) + bs.size > 0x10000)
                fail(line, "\"" + key + "\" = " + hex(value) + " lies beyond the I/O ports (0 to 0xFFFF)");
            result_[index].bars[bar] = value;
            if (value != 0) given_.push_back({bs.kind == BarShape::Io, value, uint64_t(value) + bs.size, index, key, line});
        }
        if (card.romBar) {
            uint32_t value = *card.romBar;
            // A rom_bar of 0 is accepted even without a ROM. For other values this test guards the
            // remainder that follows against a zero ROM size.
            if (value != 0 && shape.romSize == 0) fail(card.romBarLine, "\"rom_bar\": this card has no expansion ROM");
            if (value != 0 && value % shape.romSize != 0)
                fail(card.romBarLine,
                     "\"rom_bar\" = " + hex(value) + " is not a multiple of the ROM size " + hex(shape.romSize));
            result_[index].romBar = value;
            if (value != 0) given_.push_back({false, value, uint64_t(value) + shape.romSize, index, "rom_bar", card.romBarLine});
        }
    }

    void checkOverlaps() const {
        // Works on a copy sorted by line, so that the later entry in the machine file is the one
        // reported, against the earliest one it hits. The stable sort keeps card and register
        // order for entries on the same line.
        std::vector<Range> byLine = given_;
        std::stable_sort(byLine.begin(), byLine.end(), [](const Range& a, const Range& b) { return a.line < b.line; });
        for (size_t later = 1; later < byLine.size(); ++later)
            for (size_t earlier = 0; earlier < later; ++earlier)
                if (overlap(byLine[later], byLine[earlier]))
                    fail(byLine[later].line, describe(byLine[later], machine_) + " overlaps " +
                                                 describe(byLine[earlier], machine_));
    }

    // The lowest address from `first` on, aligned to `size`, that nothing uses.
    uint32_t freeRange(bool io, uint32_t size, size_t card, const std::string& key) {
        uint64_t first = io ? kFirstAssignedPort : kFirstAssignedMemory;
        uint64_t limit = io ? 0x10000 : kAssignedMemoryEnd;
        // Rounds up to a multiple of size, in 64 bits so that it cannot wrap.
        uint64_t start = (first + size - 1) / size * size;
        // The list is not sorted by address, so stepping past one range may land in another
        // already looked at; passes repeat until one moves nothing. The start only grows, so the
        // loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (const Range& used : given_) {
                if (overlap({io, start, start + size, card, "", 0}, used)) {
                    // For size 0x100 and a range ending at 0x1080, the next candidate is (0x1080 +
                    // 0xFF) / 0x100 * 0x100 = 0x1100.
                    start = (used.end + size - 1) / size * size;
                    moved = true;
                }
            }
        }
        // The search itself ignores the limit, so it is checked once here; a range ending exactly
        // at the limit still fits.
        if (start + size > limit)
            fail(machine_.cards[card].line, "no free " + std::string(io ? "I/O" : "memory") + " range for \"" + key +
                                                "\" (" + hex(size) + " bytes)");
        // Recorded before returning, so that the next request sees this range as taken.
        given_.push_back({io, start, start + size, card, key, machine_.cards[card].line});
        return static_cast<uint32_t>(start);
    }

    void assignMissing(size_t index) {
        const CardDescription& card = machine_.cards[index];
        const CardRanges& shape = ranges_[index];
        for (int bar = 0; bar < 6; ++bar) {
            const BarShape& bs = shape.bars[bar];
            if (card.bars[bar] || bs.kind == BarShape::Unused || bs.size == 0) continue;
            result_[index].bars[bar] = freeRange(bs.kind == BarShape::Io, bs.size, index, "bar" + std::to_string(bar));
        }
        if (!card.romBar && shape.romSize != 0) result_[index].romBar = freeRange(false, shape.romSize, index, "rom_bar");
    }

    const MachineDescription& machine_;
    const std::vector<CardRanges>& ranges_;
    std::vector<CardAddresses> result_;
    std::vector<Range> given_;  // given first, then each assigned one as it is made
};

}  // namespace

std::vector<CardAddresses> layOutBars(const MachineDescription& machine, const std::vector<CardRanges>& ranges) {
    return Layout(machine, ranges).run();
}

}  // namespace sim
