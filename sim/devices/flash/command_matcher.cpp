/*
 * Recognises command sequences in a stream of write cycles. feed takes one cycle and fit narrows
 * the candidates, kept between calls as a mask with one bit per table entry. Cycles of an
 * unfinished sequence are held, so that when it breaks the caller gets them back as ordinary
 * writes.
 */
#include "sim/devices/flash/command_matcher.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace sim {

CommandMatcher::CommandMatcher(std::vector<CommandSequence> sequences, uint32_t unlockMask)
    : sequences_(std::move(sequences)), unlockMask_(unlockMask) {
    for (const CommandSequence& sequence : sequences_)
        if (sequence.cycles.size() > kMaxCycles)
            throw std::invalid_argument("a command sequence longer than the matcher holds");
    // Each sequence needs its own bit in the 64-bit candidate mask.
    if (sequences_.size() > kMaxSequences)
        throw std::invalid_argument("more command sequences than the matcher holds");
}

inline bool CommandMatcher::matches(const SequenceCycle& expected, BusCycle actual) const {
    if (!expected.anyData && expected.data != actual.data)
        return false;
    // Both sides are masked, so with 7FFh the unlock addresses compare as 555h and 2AAh and higher
    // address lines are ignored.
    switch (expected.address) {
    case SequenceCycle::Unlock1: return (actual.address & unlockMask_) == (0x5555u & unlockMask_);
    case SequenceCycle::Unlock2: return (actual.address & unlockMask_) == (0x2AAAu & unlockMask_);
    case SequenceCycle::Any: return true;
    }
    return false;
}

CommandMatcher::Fit CommandMatcher::fit(uint64_t among, BusCycle cycle, uint64_t* prefixes,
                                        const CommandSequence** whole) const {
    // The first sequence in table order that the cycle completes wins.
    Fit best = Fit::None;
    *prefixes = 0;
    // Clearing the lowest set bit each round visits candidates in table order: 1100b gives entry
    // 2, then entry 3.
    for (uint64_t left = among; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        const CommandSequence& sequence = sequences_[static_cast<size_t>(i)];
        // heldCount_ indexes the cycle expected next; the size test keeps that index in range.
        if (sequence.cycles.size() <= heldCount_ || !matches(sequence.cycles[heldCount_], cycle))
            continue;
        if (sequence.cycles.size() == heldCount_ + 1) {
            *whole = &sequence;
            return Fit::Whole;
        }
        *prefixes |= uint64_t{1} << i;
        best = Fit::Prefix;
    }
    return best;
}

CommandMatcher::Result CommandMatcher::feed(BusCycle cycle) {
    Result result{Step::Plain, ParallelCommand::IdEntry, {}};
    const CommandSequence* whole = nullptr;
    uint64_t prefixes = 0;
    // After the first cycle only sequences that fitted all held cycles are tried, so earlier
    // cycles need no second comparison.
    Fit f = fit(heldCount_ == 0 ? allSequences() : heldFits_, cycle, &prefixes, &whole);
    if (f == Fit::None && heldCount_ != 0) {
        // The cycle breaks the sequence; the part is back to reading and
        // takes this cycle as the first of a new one.
        std::copy_n(held_.begin(), heldCount_, dropped_.begin());
        result.dropped = std::span(dropped_.data(), heldCount_);
        heldCount_ = 0;
        f = fit(allSequences(), cycle, &prefixes, &whole);
    }
    switch (f) {
    case Fit::Whole:
        heldCount_ = 0;
        result.step = Step::Complete;
        result.command = whole->command;
        break;
    case Fit::Prefix:
        // A sequence under way is never a whole one, so it leaves room for this cycle.
        held_[heldCount_++] = cycle;
        heldFits_ = prefixes;
        result.step = heldCount_ == 1 ? Step::Started : Step::Continued;
        break;
    case Fit::None:
        result.step = Step::Plain;
        break;
    }
    return result;
}

}  // namespace sim
