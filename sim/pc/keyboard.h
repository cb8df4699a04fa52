// The keyboard: keys are bytes, from stdin or from a text a test gives. The
// key-available test is also the BIOS keyboard poll at which the lock bits of
// the shift byte (417h: bit 4 Scroll, 5 Num, 6 Caps Lock) reach the LEDs;
// each change is one "leds" trace event.
//
// Once the keys have ended, the key-available test answers true, so that a
// program polling for a key goes on to read it, and that read ends the run
// ("no more keys"): a poll that answered false for ever would hang it.
// The test never blocks: stdin is asked with a zero-time poll. On a terminal,
// stdin is switched to unbuffered input without echo while the machine runs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/flash/clock.h"
#include "sim/pc/trace.h"

namespace sim {

class Keyboard {
public:
    // keys unset: stdin.
    Keyboard(Trace& trace, const VirtualClock& clock, std::optional<std::string> keys);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The poll: LEDs follow shiftByte; true when a key waits or keys have ended.
    bool poll(uint8_t shiftByte);
    // The next key (waits for it on stdin), or nothing when the keys have
    // ended or a signal that ends the run cut the wait short.
    std::optional<uint8_t> read();

    // The lock keys the machine powers up with: the LEDs already show them,
    // so the first poll reports only a change from there.
    void setLocksAtPowerUp(uint8_t shiftBits);
    uint8_t ledBits() const { return leds_; }  // bits 4..6 as in the shift byte
    void restoreTerminal();
    // The program reads stdin as a file: keys from stdin are then no longer
    // read; the next key read answers 'n' (a prompt is declined), and the
    // keys end after it.
    void keepOffStandardInput();

private:
    bool fetchWithoutWaiting();
    void fetchWaiting();

    Trace& trace_;
    const VirtualClock& clock_;
    std::optional<std::string> text_;
    size_t textPosition_ = 0;
    std::optional<uint8_t> pending_;
    bool ended_ = false;
    uint8_t leds_ = 0;
    bool terminalChanged_ = false;
    struct SavedTerminal;
    std::unique_ptr<SavedTerminal> savedTerminal_;
};

}  // namespace sim
