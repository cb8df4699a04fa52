// The machine's virtual clock, in nanoseconds since power-up. Every platform
// call advances it by a small fixed cost, so busy waits always end.
#pragma once
#include <cstdint>

namespace sim {

class VirtualClock {
public:
    uint64_t nowNs() const { return now_; }
    void advanceNs(uint64_t ns) { now_ += ns; }
    // Moves the clock forward to t (never backwards).
    void advanceTo(uint64_t t) { if (t > now_) now_ = t; }

private:
    uint64_t now_ = 0;
};

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;
// "Nothing pending" for nextEventNs().
constexpr uint64_t kNever = UINT64_MAX;

}  // namespace sim
