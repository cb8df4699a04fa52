/*
 * Holds the run's one set of switches and prints trace text only while debugTrace is set.
 */
#include "core/run_options.h"

#include <cstdarg>
#include <cstdio>

RunOptions runOptions;

void tracePrint(const char* format, ...) {
    if (!runOptions.debugTrace) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
