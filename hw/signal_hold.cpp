#include "hw/signal_hold.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hw/platform.h"
#include "hw/progress_line.h"
#include "hw/run_signals.h"

namespace {

void append(char* line, size_t& at, const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(line + at, text, length);
    at += length;
}

// In the signal handler: one write(2) of the whole line. A progress line
// standing on the terminal gives its place to the line and is drawn again
// below it.
void sayHeld(int signal) {
    char line[160];
    size_t at = 0;
    bool progress = progressLineShown();
    if (progress) append(line, at, kBackToSavedCursor);
    append(line, at, "tarnvel: ");
    append(line, at, signalName(signal));
    append(line, at, " held until the flash part is safe; do not switch off\n");
    if (progress) append(line, at, kSaveCursor);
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
