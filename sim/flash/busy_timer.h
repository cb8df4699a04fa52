// A part's busy period on the virtual clock: it ends once the clock reaches
// its end; the busy and erase_hangs faults make it last for ever.
#pragma once
#include <cstdint>

#include "sim/flash/clock.h"

namespace sim {

class BusyTimer {
public:
    void start(uint64_t nowNs, uint64_t durationNs) {
        active_ = true;
        endNs_ = nowNs + durationNs;
    }
    void startForever() {
        active_ = true;
        endNs_ = kNever;
    }
    void stop() { active_ = false; }

    bool busy(uint64_t nowNs) const { return active_ && nowNs < endNs_; }
    // True once a period that was started has run out (and was not stopped).
    bool finished(uint64_t nowNs) const { return active_ && nowNs >= endNs_; }
    // The end of a running period, kNever when idle or busy for ever.
    uint64_t endNs(uint64_t nowNs) const { return busy(nowNs) ? endNs_ : kNever; }

private:
    bool active_ = false;
    uint64_t endNs_ = 0;
};

}  // namespace sim
