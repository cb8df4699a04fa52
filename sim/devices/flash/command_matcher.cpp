#include "sim/devices/flash/command_matcher.h"

namespace sim {

CommandMatcher::CommandMatcher(std::vector<CommandSequence> sequences, uint32_t unlockMask)
    : sequences_(std::move(sequences)), unlockMask_(unlockMask) {}

bool CommandMatcher::matches(const SequenceCycle& expected, BusCycle actual) const {
    if (!expected.anyData && expected.data != actual.data)
        return false;
    switch (expected.address) {
    case SequenceCycle::Unlock1: return (actual.address & unlockMask_) == (0x5555u & unlockMask_);
    case SequenceCycle::Unlock2: return (actual.address & unlockMask_) == (0x2AAAu & unlockMask_);
    case SequenceCycle::Any: return true;
    }
    return false;
}

CommandMatcher::Fit CommandMatcher::fit(const std::vector<BusCycle>& cycles,
                                        const CommandSequence** whole) const {
    Fit best = Fit::None;
    for (const CommandSequence& sequence : sequences_) {
        if (cycles.size() > sequence.cycles.size())
            continue;
        bool all = true;
        for (size_t i = 0; i < cycles.size() && all; ++i)
            all = matches(sequence.cycles[i], cycles[i]);
        if (!all)
            continue;
        if (cycles.size() == sequence.cycles.size()) {
            *whole = &sequence;
            return Fit::Whole;
        }
        best = Fit::Prefix;
    }
    return best;
}

CommandMatcher::Result CommandMatcher::feed(BusCycle cycle) {
    Result result{Step::Plain, ParallelCommand::IdEntry, {}};
    std::vector<BusCycle> candidate = held_;
    candidate.push_back(cycle);
    const CommandSequence* whole = nullptr;
    Fit f = fit(candidate, &whole);
    if (f == Fit::None && !held_.empty()) {
        // The cycle breaks the sequence; the part is back to reading and
        // takes this cycle as the first of a new one.
        result.dropped = std::move(held_);
        held_.clear();
        candidate = {cycle};
        f = fit(candidate, &whole);
    }
    switch (f) {
    case Fit::Whole:
        held_.clear();
        result.step = Step::Complete;
        result.command = whole->command;
        break;
    case Fit::Prefix:
        held_ = std::move(candidate);
        result.step = held_.size() == 1 ? Step::Started : Step::Continued;
        break;
    case Fit::None:
        result.step = Step::Plain;
        break;
    }
    return result;
}

}  // namespace sim
