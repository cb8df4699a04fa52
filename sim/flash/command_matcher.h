// The JEDEC software command sequences of parallel parts (AAh/55h unlock at
// 5555h/2AAAh, the command byte, the six-cycle erase forms), recognised one
// write cycle at a time. Sequences have no time limit between their cycles;
// a cycle that fits no sequence breaks the one under way.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

enum class ParallelCommand : uint8_t {
    IdEntry,
    IdExit,
    ByteProgram,    // the fourth cycle is the address and data to program
    ProtectedLoad,  // page-write EEPROM: protection on, a page load follows
    ProtectionOff,
    ChipErase,
    SectorErase,    // the last cycle's address selects the sector
    BlockErase,     // the last cycle's address selects the block
};

struct BusCycle {
    uint32_t address;
    uint8_t data;
};

struct SequenceCycle {
    enum Address : uint8_t { Unlock1, Unlock2, Any } address;
    bool anyData;
    uint8_t data;
};

struct CommandSequence {
    ParallelCommand command;
    std::vector<SequenceCycle> cycles;
};

// The cycles of the standard command table.
namespace seq {
constexpr SequenceCycle unlockAA{SequenceCycle::Unlock1, false, 0xAA};
constexpr SequenceCycle unlock55{SequenceCycle::Unlock2, false, 0x55};
constexpr SequenceCycle at5555(uint8_t data) { return {SequenceCycle::Unlock1, false, data}; }
constexpr SequenceCycle anywhere(uint8_t data) { return {SequenceCycle::Any, false, data}; }
constexpr SequenceCycle anyCycle{SequenceCycle::Any, true, 0};
}  // namespace seq

class CommandMatcher {
public:
    enum class Step {
        Started,    // first cycle of a sequence
        Continued,  // a later cycle of a sequence, not yet complete
        Complete,   // the cycle completed `command`
        Plain,      // the cycle belongs to no sequence
    };
    struct Result {
        Step step;
        ParallelCommand command;            // for Complete
        std::span<const BusCycle> dropped;  // earlier cycles of a sequence this cycle broke
                                            // (valid until the next feed)
    };

    // unlockMask: the address lines the part compares in command cycles
    // (7FFFh for A14..A0, 7FFh for A10..A0). No sequence is longer than
    // kMaxCycles, and there are at most kMaxSequences (std::invalid_argument
    // otherwise).
    static constexpr size_t kMaxCycles = 8, kMaxSequences = 64;
    CommandMatcher(std::vector<CommandSequence> sequences, uint32_t unlockMask);

    Result feed(BusCycle cycle);
    void reset() { heldCount_ = 0; }
    bool inSequence() const { return heldCount_ != 0; }

private:
    enum class Fit { None, Prefix, Whole };
    // How the held cycles and then `cycle` fit the sequences of `among`
    // (bit i: sequence i, whose first heldCount_ cycles the held ones match);
    // `prefixes` gets those the cycle continues.
    Fit fit(uint64_t among, BusCycle cycle, uint64_t* prefixes, const CommandSequence** whole) const;
    bool matches(const SequenceCycle& expected, BusCycle actual) const;
    uint64_t allSequences() const {
        return sequences_.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << sequences_.size()) - 1;
    }
    // What a cycle's address is to the part: one of the two unlock addresses, or another.
    static constexpr size_t kAddressKinds = 3;
    size_t addressKind(uint32_t address) const;
    // The sequences whose cycle at `position` a cycle of this address kind
    // and data matches (sequences that long only), and those that end there.
    uint64_t& matching(size_t position, size_t kind, uint8_t data) {
        return matching_[(position * kAddressKinds + kind) * 256 + data];
    }

    std::vector<CommandSequence> sequences_;
    uint32_t unlockMask_;
    std::vector<uint64_t> matching_;
    std::array<uint64_t, kMaxCycles> endingAt_{};
    // The cycles of the sequence under way, and those a breaking cycle dropped.
    std::array<BusCycle, kMaxCycles> held_{};
    size_t heldCount_ = 0;
    uint64_t heldFits_ = 0;  // the sequences the held cycles begin
    std::array<BusCycle, kMaxCycles> dropped_{};
};

}  // namespace sim
