/*
 * Builds message text in two passes, measuring then filling, and replaces error.log with a given
 * text.
 */
#include "ati/commands/error_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "hw/platform.h"

std::string composeMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One more for the terminating zero, which assign drops: "abc" takes 4.
        std::vector<char> buffer(size_t(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), size_t(length));
    }
    va_end(again);
    return text;
}

void writeErrorLog(const std::string& message) {
    // Text mode, as the batch scripts that read it expect.
    FILE* log = platform::createResultFile("error.log");
    if (log == nullptr) return;
    std::fputs(message.c_str(), log);
    std::fclose(log);
}
