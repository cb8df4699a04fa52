/*
 * Turns the writes to the timer and gate ports into tones and reports each one to the trace. The
 * port methods change the count, the loaded flag or the gate and then call update, which compares
 * them with sounding_ and starts or ends a tone. finish must be called at the end of the run, or a
 * tone still sounding goes unreported.
 */
#include "sim/pc/speaker.h"

#include <string>

namespace sim {

void Speaker::writeMode(uint8_t value) {
    // For example, B6h selects channel 2 with access mode 3, low byte then high.
    if ((value >> 6) != 2) return;  // another channel, or the read-back command
    uint8_t access = (value >> 4) & 3;
    if (access == 0) return;        // counter latch: the count stays readable as it is
    accessMode_ = access;
    highNext_ = false;
    readHighNext_ = false;
    loaded_ = false;  // a mode byte stops the counter until a new count arrives
    update();
}

void Speaker::writeCounter(uint8_t value) {
    if (accessMode_ == 1) {
        count_ = value;
    } else if (accessMode_ == 2) {
        count_ = static_cast<uint16_t>(value << 8);
    } else if (!highNext_) {
        lowByte_ = value;
        highNext_ = true;
        // Half a count changes nothing audible; the old tone goes on until the high byte comes.
        return;
    } else {
        count_ = static_cast<uint16_t>(lowByte_ | value << 8);
        highNext_ = false;
    }
    loaded_ = true;
    // Reloading the same count continues the tone. A different one ends it here, and update starts
    // the next at the same moment.
    if (sounding_ && count_ != toneCount_) endTone();
    update();
}

uint8_t Speaker::readCounter() {
    if (accessMode_ == 1) return static_cast<uint8_t>(count_);
    if (accessMode_ == 2) return static_cast<uint8_t>(count_ >> 8);
    bool high = readHighNext_;
    readHighNext_ = !readHighNext_;
    return static_cast<uint8_t>(high ? count_ >> 8 : count_);
}

void Speaker::setGate(uint8_t port61) {
    gate_ = port61 & 3;
    update();
}

void Speaker::update() {
    bool on = gate_ == 3 && loaded_;
    if (on && !sounding_) {
        sounding_ = true;
        toneCount_ = count_;
        toneStart_ = clock_.nowNs();
    } else if (!on && sounding_) {
        endTone();
    }
}

void Speaker::endTone() {
    uint64_t divisor = toneCount_ == 0 ? 65536 : toneCount_;
    // Adding half the divisor rounds to nearest: 1193 gives 1193778 / 1193 = 1000 Hz.
    uint64_t hz = (kPitHz + divisor / 2) / divisor;
    uint64_t ms = (clock_.nowNs() - toneStart_ + kMs / 2) / kMs;
    trace_.event(toneStart_, "beep", "\"hz\":" + std::to_string(hz) + ",\"ms\":" + std::to_string(ms));
    sounding_ = false;
}

void Speaker::finish() {
    if (sounding_) endTone();
}

}  // namespace sim
