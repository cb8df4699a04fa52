// The PC speaker: PIT channel 2 (mode byte at 43h, divisor at 42h, 1193182 Hz
// input clock) gated by port 61h bits 0 (timer 2 gate) and 1 (speaker data).
// It sounds while both bits are set and the counter holds a count written
// after its mode byte. Each tone is one "beep" trace event at its start, with
// its frequency (rounded) and its length in whole milliseconds (rounded),
// reported when the tone ends: gate off, a new count, or the end of the run.
// Not modelled: the other PIT channels, counting (reads of 42h return the
// count last loaded or latched), the waveform of modes other than 3.
#pragma once
#include <cstdint>

#include "sim/flash/clock.h"
#include "sim/pc/trace.h"

namespace sim {

constexpr uint32_t kPitHz = 1193182;

class Speaker {
public:
    Speaker(Trace& trace, const VirtualClock& clock) : trace_(trace), clock_(clock) {}

    void writeMode(uint8_t value);     // port 43h
    void writeCounter(uint8_t value);  // port 42h
    uint8_t readCounter();             // port 42h
    void setGate(uint8_t port61);      // bits 0 and 1 of port 61h
    void finish();                     // the run ends

    bool sounding() const { return sounding_; }

private:
    void update();
    void endTone();

    Trace& trace_;
    const VirtualClock& clock_;
    uint8_t accessMode_ = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool highNext_ = false;   // the low/high flip-flop
    uint8_t lowByte_ = 0;
    uint16_t count_ = 0;      // 0 stands for 65536
    bool loaded_ = false;
    bool readHighNext_ = false;
    uint8_t gate_ = 0;
    bool sounding_ = false;
    uint16_t toneCount_ = 0;
    uint64_t toneStart_ = 0;
};

}  // namespace sim
