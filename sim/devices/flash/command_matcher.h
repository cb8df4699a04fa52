// The JEDEC software command sequences of parallel parts (AAh/55h unlock at
// 5555h/2AAAh, the command byte, the six-cycle erase forms), recognised one
// write cycle at a time. Sequences have no time limit between their cycles;
// a cycle that fits no sequence breaks the one under way.
#pragma once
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
        ParallelCommand command;        // for Complete
        std::vector<BusCycle> dropped;  // earlier cycles of a sequence this cycle broke
    };

    // unlockMask: the address lines the part compares in command cycles
    // (7FFFh for A14..A0, 7FFh for A10..A0).
    CommandMatcher(std::vector<CommandSequence> sequences, uint32_t unlockMask);

    Result feed(BusCycle cycle);
    void reset() { held_.clear(); }
    bool inSequence() const { return !held_.empty(); }

private:
    enum class Fit { None, Prefix, Whole };
    Fit fit(const std::vector<BusCycle>& cycles, const CommandSequence** whole) const;
    bool matches(const SequenceCycle& expected, BusCycle actual) const;

    std::vector<CommandSequence> sequences_;
    uint32_t unlockMask_;
    std::vector<BusCycle> held_;
};

}  // namespace sim
