/*
 * Appends runs to a log file and remembers whether the last byte left a line open, so that the
 * rescue system's own lines start at the left edge. An entry is built by logCommand, then
 * logConsole as output arrives, then logStatus, which syncs the file. The bytes all pass through
 * writeAll, which drops them once a write has failed or when the log has no descriptor, so callers
 * need not check.
 */
#include "rescue/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void writeAll(RunLog& log, const char* data, std::size_t size) {
    if (log.fd < 0 || log.failed || size == 0) return;
    while (size > 0) {
        ssize_t n = ::write(log.fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            log.failed = true;
            std::fprintf(stderr, "rescue: writing %s failed: %s; the log misses the rest of this run\n",
                         log.path.c_str(), std::strerror(errno ? errno : ENOSPC));
            return;
        }
        // A short write is no error: the loop goes on with the bytes that are left.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(RunLog& log, const std::string& text) {
    writeAll(log, text.data(), text.size());
    if (!text.empty()) log.lineOpen = text.back() != '\n';
}

void endOpenLine(RunLog& log) {
    // Console text ending in "done" gets CR LF first, so "[status 0]" does not run on behind it.
    if (log.lineOpen) writeText(log, "\r\n");
}

}  // namespace

RunLog openRunLog(const std::string& path) {
    RunLog log;
    log.path = path;
    // O_CLOEXEC keeps the descriptor out of the programs being run; O_NOFOLLOW makes the open fail
    // when the path's last part is a symbolic link.
    log.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (log.fd < 0)
        std::fprintf(stderr, "rescue: cannot open %s: %s; this run is not logged\n", path.c_str(),
                     std::strerror(errno));
    return log;
}

void closeRunLog(RunLog& log) {
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
}

void logCommand(RunLog& log, const std::vector<std::string>& words) {
    endOpenLine(log);
    std::string line = "$";
    for (const std::string& word : words) line += " " + word;
    writeText(log, line + "\r\n");
}

void logConsole(RunLog& log, const char* data, std::size_t size) {
    writeAll(log, data, size);
    if (size > 0) log.lineOpen = data[size - 1] != '\n';
}

void logLine(RunLog& log, const std::string& text) {
    endOpenLine(log);
    writeText(log, text + "\r\n");
}

void logStatus(RunLog& log, int status) {
    logLine(log, "[status " + std::to_string(status) + "]");
    if (log.fd >= 0 && !log.failed && ::fsync(log.fd) != 0) {
        log.failed = true;
        std::fprintf(stderr, "rescue: writing %s to the stick failed: %s\n", log.path.c_str(),
                     std::strerror(errno));
    }
}
