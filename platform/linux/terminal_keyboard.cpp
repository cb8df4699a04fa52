// The keyboard: keys from the controlling terminal, one byte a key, read in
// raw mode (no echo, no line buffering) as the BIOS hands them over. Signals
// from the terminal still work; every way out puts the terminal back.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

int fd = -1;
bool ownFd = false;
bool standardInputIsData = false;  // the program reads stdin as a file
bool raw = false;
termios savedAttributes;
termios rawAttributes;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// The signal is blocked while its handler runs; unblocked after the default
// action is back, the raised signal ends the process inside raise() itself
// instead of at some later moment after the handler returned.
void onFatalSignal(int signal) {
    int savedErrno = errno;
    restoreConsole();
    std::signal(signal, SIG_DFL);
    sigset_t fatal;
    sigemptyset(&fatal);
    sigaddset(&fatal, signal);
    sigprocmask(SIG_UNBLOCK, &fatal, nullptr);
    raise(signal);
    errno = savedErrno;
}

// Ctrl-Z: give the terminal back while stopped, take it again on return.
void onStop(int) {
    int savedErrno = errno;
    bool wasRaw = raw;
    restoreConsole();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued.
    std::signal(SIGTSTP, onStop);
    if (wasRaw && tcsetattr(fd, TCSANOW, &rawAttributes) == 0) raw = true;
    errno = savedErrno;
}

// Installed only over the default action: a signal the caller chose to
// ignore stays ignored.
void catchSignal(int signal, void (*handler)(int)) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void installRestorers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restoreConsole);
    for (int signal : kFatalSignals) catchSignal(signal, onFatalSignal);
    catchSignal(SIGTSTP, onStop);
}

void enterRawMode() {
    int terminal = keyboardTerminal();
    if (raw || terminal < 0 || !isatty(terminal)) return;
    if (tcgetattr(terminal, &savedAttributes) != 0) return;
    rawAttributes = savedAttributes;
    rawAttributes.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    // Enter arrives as CR and Ctrl-S/Ctrl-Q as keys, as from the BIOS.
    rawAttributes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    rawAttributes.c_cc[VMIN] = 1;
    rawAttributes.c_cc[VTIME] = 0;
    installRestorers();
    if (tcsetattr(terminal, TCSANOW, &rawAttributes) == 0) raw = true;
}

}  // namespace

int keyboardTerminal() {
    if (fd >= 0) return fd;
    if (settings().keyboardFd >= 0) {
        fd = settings().keyboardFd;
    } else if (isatty(STDIN_FILENO)) {
        fd = STDIN_FILENO;
    } else {
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        ownFd = fd >= 0;
        // No terminal at all: keys as bytes from whatever stdin is, unless
        // the program reads it as a file; then there are no keys.
        if (fd < 0 && !standardInputIsData) fd = STDIN_FILENO;
    }
    return fd;
}

void restoreTerminal() {
    if (raw) tcsetattr(fd, TCSANOW, &savedAttributes);
    raw = false;
}

void releaseKeyboard() {
    restoreTerminal();
    if (ownFd) close(fd);
    fd = -1;
    ownFd = false;
    standardInputIsData = false;
}

}  // namespace linux_platform

namespace platform {

void keepKeysOffStandardInput() {
    using namespace linux_platform;
    standardInputIsData = true;
    if (fd == STDIN_FILENO && !isatty(STDIN_FILENO) && settings().keyboardFd < 0) fd = -1;
}

// A program waiting for a key asks again and again, back to back. Asked
// again within a millisecond of finding nothing, the test waits on the
// terminal for a few milliseconds, so the wait idles instead of spinning; a
// key ends that wait at once. Polls further apart, such as the keyboard
// poll after each change of the lights, never wait.
bool keyAvailable() {
    constexpr int kIdleWaitMs = 5;
    constexpr int64_t kBackToBackNs = 1000000;
    static int64_t lastEmptyPoll = -kBackToBackNs;
    linux_platform::showKeyboardLights();
    linux_platform::enterRawMode();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t askedAt = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    int timeout = askedAt - lastEmptyPoll < kBackToBackNs ? kIdleWaitMs : 0;
    // No keyboard at all counts as an ended input too.
    if (linux_platform::keyboardTerminal() < 0) return true;
    pollfd waiting = {linux_platform::keyboardTerminal(), POLLIN, 0};
    // An ended input counts as available, so the read that follows sees the end.
    bool available = poll(&waiting, 1, timeout) > 0 && (waiting.revents & (POLLIN | POLLHUP | POLLERR));
    if (!available) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        lastEmptyPoll = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    return available;
}

int readKey() {
    linux_platform::enterRawMode();
    for (;;) {
        unsigned char key;
        ssize_t got = read(linux_platform::keyboardTerminal(), &key, 1);
        if (got == 1) return key;
        if (got < 0 && errno == EINTR) continue;
        std::fflush(stdout);
        std::fprintf(stderr, "tarnvel: no more keys\n");
        exitProgram(124);
    }
}

}  // namespace platform
