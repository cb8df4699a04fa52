// Preloaded into flashrom by the flashrom tests. flashrom 1.3 waits out a
// short delay by reading the clock in a tight loop, and it opens every
// serprog session with a second of one-millisecond delays (while the
// programmer's answers to its NOPs come in): some forty runs a test pass
// spin a core each for that second. Here a run of clock readings that has
// gone on for 100 microseconds, each a few microseconds after the last,
// sleeps a little before each further reading: flashrom still waits until
// the clock it reads has passed its deadline (a little over 100
// microseconds late at most), and the core goes to the tests beside it.
// The shortest delays, such as the microseconds between polls of a busy
// part, end before and read the clock untouched.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

namespace {

constexpr int64_t kLoopGapNs = 5'000;  // readings closer than this: one loop
constexpr int64_t kSpinBeforeSleepNs = 100'000;
constexpr timespec kNap = {0, 100'000};

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime realClockGettime() {
    static ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

int64_t monotonicNs(ClockGettime real) {
    timespec now{};
    real(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// flashrom reads the clock from one thread.
int64_t loopStart = 0;
int64_t lastReading = 0;

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* result) {
    ClockGettime real = realClockGettime();
    int64_t now = monotonicNs(real);
    if (now - lastReading > kLoopGapNs) {
        loopStart = now;
    } else if (now - loopStart > kSpinBeforeSleepNs) {
        nanosleep(&kNap, nullptr);
        now = monotonicNs(real);
    }
    lastReading = now;
    return real(clock, result);
}
