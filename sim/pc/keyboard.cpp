#include "sim/pc/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/pc/termination_signals.h"

namespace sim {

namespace {
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;
constexpr uint8_t kLockBits = kScrollLock | kNumLock | kCapsLock;
const char* boolean(bool value) { return value ? "true" : "false"; }
}  // namespace

struct Keyboard::SavedTerminal {
    termios settings;
};

Keyboard::Keyboard(Trace& trace, const VirtualClock& clock, std::optional<std::string> keys)
    : trace_(trace), clock_(clock), text_(std::move(keys)) {
    if (text_ || !isatty(STDIN_FILENO)) return;
    termios settings;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    savedTerminal_ = std::make_unique<SavedTerminal>(SavedTerminal{settings});
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    terminalChanged_ = tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

Keyboard::~Keyboard() {
    restoreTerminal();
}

void Keyboard::restoreTerminal() {
    if (terminalChanged_) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal_->settings);
    terminalChanged_ = false;
}

void Keyboard::setLocksAtPowerUp(uint8_t shiftBits) { leds_ = shiftBits & kLockBits; }

bool Keyboard::poll(uint8_t shiftByte) {
    uint8_t leds = shiftByte & kLockBits;
    if (leds != leds_) {
        leds_ = leds;
        trace_.event(clock_.nowNs(), "leds",
                     std::string("\"num\":") + boolean(leds & kNumLock) + ",\"caps\":" + boolean(leds & kCapsLock) +
                         ",\"scroll\":" + boolean(leds & kScrollLock));
    }
    return pending_ || ended_ || fetchWithoutWaiting();
}

// From then on the keys are one 'n' and the end of the keys: a prompt is
// declined, and a wait for some other key ends the run as an ended stdin
// does instead of spinning on answers that never fit.
void Keyboard::keepOffStandardInput() {
    if (text_) return;
    text_ = "n";
    textPosition_ = 0;
    pending_.reset();
    ended_ = false;
}

std::optional<uint8_t> Keyboard::read() {
    if (!pending_ && !ended_) fetchWaiting();
    std::optional<uint8_t> key = pending_;
    pending_.reset();
    return key;
}

bool Keyboard::fetchWithoutWaiting() {
    if (text_) {
        fetchWaiting();
        return true;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) return false;
    if (ready == 0) return false;
    fetchWaiting();  // readable, hung up or failed: the read does not wait
    return true;
}

void Keyboard::fetchWaiting() {
    if (text_) {
        if (textPosition_ < text_->size()) pending_ = static_cast<uint8_t>((*text_)[textPosition_++]);
        else ended_ = true;
        return;
    }
    for (;;) {
        // The wait ends for a signal too, so that the machine sees it: a
        // poll is never restarted after a handler, a read would be.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, -1) < 0) {
            if (errno == EINTR && endingSignal() != 0) return;
            if (errno == EINTR) continue;
        }
        unsigned char byte;
        ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            pending_ = byte;
            return;
        }
        if (got < 0 && errno == EINTR) continue;
        ended_ = true;
        return;
    }
}

}  // namespace sim
