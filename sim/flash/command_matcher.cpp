#include "sim/flash/command_matcher.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace sim {

namespace {
constexpr uint32_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA;
}  // namespace

CommandMatcher::CommandMatcher(std::vector<CommandSequence> sequences, uint32_t unlockMask)
    : sequences_(std::move(sequences)), unlockMask_(unlockMask), matching_(kMaxCycles * kAddressKinds * 256, 0) {
    for (const CommandSequence& sequence : sequences_)
        if (sequence.cycles.size() > kMaxCycles)
            throw std::invalid_argument("a command sequence longer than the matcher holds");
    if (sequences_.size() > kMaxSequences)
        throw std::invalid_argument("more command sequences than the matcher holds");
    // Every cycle a part can see, by position, address kind and data,
    // against every sequence: a cycle is then matched by one look-up.
    const uint32_t addressOfKind[kAddressKinds] = {kUnlock1, kUnlock2, 0};
    for (size_t i = 0; i < sequences_.size(); ++i) {
        const std::vector<SequenceCycle>& cycles = sequences_[i].cycles;
        if (!cycles.empty())
            endingAt_[cycles.size() - 1] |= uint64_t{1} << i;
        for (size_t position = 0; position < cycles.size(); ++position)
            for (size_t kind = 0; kind < kAddressKinds; ++kind)
                for (unsigned data = 0; data < 256; ++data)
                    if (matches(cycles[position], {addressOfKind[kind], static_cast<uint8_t>(data)}))
                        matching(position, kind, static_cast<uint8_t>(data)) |= uint64_t{1} << i;
    }
}

size_t CommandMatcher::addressKind(uint32_t address) const {
    if ((address & unlockMask_) == (kUnlock1 & unlockMask_)) return 0;
    if ((address & unlockMask_) == (kUnlock2 & unlockMask_)) return 1;
    return 2;
}

bool CommandMatcher::matches(const SequenceCycle& expected, BusCycle actual) const {
    if (!expected.anyData && expected.data != actual.data)
        return false;
    switch (expected.address) {
    case SequenceCycle::Unlock1: return (actual.address & unlockMask_) == (kUnlock1 & unlockMask_);
    case SequenceCycle::Unlock2: return (actual.address & unlockMask_) == (kUnlock2 & unlockMask_);
    case SequenceCycle::Any: return true;
    }
    return false;
}

CommandMatcher::Fit CommandMatcher::fit(uint64_t among, BusCycle cycle, uint64_t* prefixes,
                                        const CommandSequence** whole) const {
    const uint64_t fits =
        among & matching_[(heldCount_ * kAddressKinds + addressKind(cycle.address)) * 256 + cycle.data];
    // The first sequence in table order that the cycle completes wins.
    if (const uint64_t complete = fits & endingAt_[heldCount_]) {
        *whole = &sequences_[static_cast<size_t>(std::countr_zero(complete))];
        *prefixes = 0;
        return Fit::Whole;
    }
    *prefixes = fits;
    return fits ? Fit::Prefix : Fit::None;
}

CommandMatcher::Result CommandMatcher::feed(BusCycle cycle) {
    Result result{Step::Plain, ParallelCommand::IdEntry, {}};
    const CommandSequence* whole = nullptr;
    uint64_t prefixes = 0;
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
