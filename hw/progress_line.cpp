#include "hw/progress_line.h"

#include <cstdio>
#include <cstring>

#include "hw/platform.h"

namespace {

// ESC 7 saves the cursor, ESC 8 goes back to it, ESC [K clears to the end of
// the line: VT100 sequences every terminal and the Linux console know.
constexpr const char* kSaveCursor = "\0337";
constexpr const char* kBackToSavedCursor = "\0338\033[K";

// stderr stays what it was for the whole run: asked once.
bool stderrWatched() {
    static const bool terminal = platform::stderrIsTerminal();
    return terminal;
}

bool shown = false;
const char* shownPhase = nullptr;
uint32_t shownPercent = 0;

uint32_t percentOf(uint32_t done, uint32_t total) {
    return total == 0 ? 0 : uint32_t(uint64_t(done) * 100 / total);
}

}  // namespace

void showProgressLine(const char* phase, uint32_t done, uint32_t total) {
    uint32_t percent = percentOf(done, total);
    if (shown && std::strcmp(phase, shownPhase) == 0 && percent == shownPercent) return;
    if (!shown) {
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
    shown = true;
    shownPhase = phase;
    shownPercent = percent;
}

void eraseProgressLine() {
    if (!shown) return;
    std::fputs(kBackToSavedCursor, stderr);
    std::fflush(stderr);
    shown = false;
    shownPhase = nullptr;
}
