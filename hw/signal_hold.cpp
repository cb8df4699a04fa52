#include "hw/signal_hold.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hw/platform.h"
#include "hw/run_signals.h"

namespace {

// In the signal handler: one write(2) of the whole line.
void sayHeld(int signal) {
    static constexpr char kPrefix[] = "tarnvel: ";
    static constexpr char kHeld[] = " held until the flash part is safe; do not switch off\n";
    char line[128];
    const char* name = signalName(signal);
    size_t at = 0;
    std::memcpy(line + at, kPrefix, sizeof kPrefix - 1);
    at += sizeof kPrefix - 1;
    std::memcpy(line + at, name, std::strlen(name));
    at += std::strlen(name);
    std::memcpy(line + at, kHeld, sizeof kHeld - 1);
    at += sizeof kHeld - 1;
    // Nothing to be done about a console that is gone: the flash goes on.
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, at);
}

}  // namespace

FlashSignalHold::FlashSignalHold() { platform::holdSignals(sayHeld); }

FlashSignalHold::~FlashSignalHold() noexcept(false) {
    int signal = platform::releaseSignals();
    if (signal == 0) return;
    std::fflush(stdout);
    std::fprintf(stderr, "tarnvel: %s received during the flash; %s\n", signalName(signal),
                 verified_ ? "the flash was verified"
                           : "the flash failed (see above): do not switch the PC off, flash again");
    std::fflush(stderr);
    platform::actOnSignal(signal);
}
