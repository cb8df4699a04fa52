#include "rescue/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
    while (fd >= 0 && size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that went away: the others go on
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A terminal of ours in raw mode while the program runs: its line
// discipline is the pseudo-terminal's, so Ctrl-C and echo happen there.
struct RawTerminal {
    int fd = -1;
    termios saved{};
    bool active = false;

    void enter(int terminal) {
        fd = terminal;
        if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &saved) != 0) return;
        termios raw = saved;
        ::cfmakeraw(&raw);
        active = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (active) ::tcsetattr(fd, TCSANOW, &saved);
    }
};

[[noreturn]] void startChild(const std::vector<std::string>& argv, int slave, const termios* modes,
                             const winsize* size) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);  // the new session's controlling terminal
    if (modes) ::tcsetattr(slave, TCSANOW, modes);
    if (size) ::ioctl(slave, TIOCSWINSZ, size);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::fprintf(stderr, "rescue: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

}  // namespace

int runOnPseudoTerminal(const std::vector<std::string>& argv, const RelayEnds& ends, RunLog& log) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::string text = std::string("rescue: no pseudo-terminal: ") + std::strerror(errno) + "\r\n";
        writeAll(ends.out, text.data(), text.size());
        if (master >= 0) ::close(master);
        return 127;
    }
    std::string slaveName = ::ptsname(master);

    // The program gets our terminal's modes and size; output line ends
    // become CR LF whatever they were, which the log wants too.
    // The slave side is opened here, before the fork: until some process
    // holds it open, reads of the master fail as if the program had ended.
    int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::string text = "rescue: cannot open " + slaveName + ": " + std::strerror(errno) + "\r\n";
        writeAll(ends.out, text.data(), text.size());
        ::close(master);
        return 127;
    }
    termios modes{};
    bool haveModes = (::isatty(ends.in) && ::tcgetattr(ends.in, &modes) == 0) || ::tcgetattr(slave, &modes) == 0;
    modes.c_oflag |= OPOST | ONLCR;
    winsize size{};
    bool haveSize = ::ioctl(ends.in, TIOCGWINSZ, &size) == 0 && size.ws_row > 0;

    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(slave);
        ::close(master);
        return 127;
    }
    if (child == 0) startChild(argv, slave, haveModes ? &modes : nullptr, haveSize ? &size : nullptr);
    ::close(slave);

    RawTerminal rawIn, rawExtra;
    rawIn.enter(ends.in);
    if (ends.extra >= 0) rawExtra.enter(ends.extra);

    pollfd fds[3] = {{master, POLLIN, 0}, {ends.in, POLLIN, 0}, {ends.extra, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // EIO: the program and its children closed the terminal
            auto count = static_cast<std::size_t>(n);
            writeAll(ends.out, buffer, count);
            writeAll(ends.extra, buffer, count);
            logConsole(log, buffer, count);
        }
        for (int i = 1; i < 3; ++i) {
            if (!fds[i].revents) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                writeAll(master, buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // no more keys from this end; the program goes on
            }
        }
    }
    ::close(master);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
