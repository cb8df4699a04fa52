// The millisecond clock and delay, from the kernel's monotonic clock.
#include <time.h>

#include <cerrno>

#include "hw/platform.h"

namespace platform {

namespace {

uint64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

// Counted from the start of the run so the 32-bit count takes weeks to wrap.
const uint64_t startMs = monotonicMs();

}  // namespace

uint32_t clockMs() { return uint32_t(monotonicMs() - startMs); }

void delayMs(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
