#include "hw/progress_line.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "hw/platform.h"

namespace {

// stderr stays what it was for the whole run: asked once.
bool stderrWatched() {
    static const bool terminal = platform::stderrIsTerminal();
    return terminal;
}

// Read by the signal hold's notice too, inside its handler.
volatile std::sig_atomic_t lineShown = false;
const char* shownPhase = nullptr;
uint32_t shownPercent = 0;

uint32_t percentOf(uint32_t done, uint32_t total) {
    return total == 0 ? 0 : uint32_t(uint64_t(done) * 100 / total);
}

}  // namespace

void showProgressLine(const char* phase, uint32_t done, uint32_t total) {
    uint32_t percent = percentOf(done, total);
    if (lineShown && std::strcmp(phase, shownPhase) == 0 && percent == shownPercent) return;
    if (!lineShown) {
        if (!stderrWatched()) return;
        // Text the program has left without a line end stays in front of it.
        std::fflush(stdout);
        std::fputs(kSaveCursor, stderr);
    } else {
        std::fputs(kBackToSavedCursor, stderr);
    }
    if (total == 0) std::fprintf(stderr, " %s...", phase);
    else std::fprintf(stderr, " %s: %u of %u bytes", phase, unsigned(done), unsigned(total));
    std::fflush(stderr);
    lineShown = true;
    shownPhase = phase;
    shownPercent = percent;
}

bool progressLineShown() { return lineShown; }

void eraseProgressLine() {
    if (!lineShown) return;
    std::fputs(kBackToSavedCursor, stderr);
    std::fflush(stderr);
    lineShown = false;
    shownPhase = nullptr;
}
