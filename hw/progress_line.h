// The progress line of the long stretches of a flash (erase, programming,
// verify), which take seconds on a real card while the console says nothing.
// It goes to stderr, and only when stderr is a terminal: stdout, which
// scripts read, never sees it, and neither does a log file. It is drawn where
// the cursor stands and taken away again, so the console text around it stays
// as it was.
#pragma once
#include <cstdint>

// Shows "phase: done of total bytes" (total 0: the phase alone). Redrawn only
// when the phase or the whole percentage changes.
void showProgressLine(const char* phase, uint32_t done, uint32_t total);

// Takes the line away; nothing when none is shown.
void eraseProgressLine();

// Whether the line stands now. Safe inside a signal handler: a line written
// there must take the progress line's place and move it below, or the next
// redraw would clear it.
bool progressLineShown();

// ESC 7 saves the cursor, ESC 8 goes back to it, ESC [K clears to the end of
// the line: VT100 sequences every terminal and the Linux console know.
constexpr const char* kSaveCursor = "\0337";
constexpr const char* kBackToSavedCursor = "\0338\033[K";
