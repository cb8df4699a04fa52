#include "nv/feedback/beeps_lights.h"

#include <cstdint>

#include "hw/platform.h"

namespace {

constexpr uint32_t kPitClockHz = 1193182;
constexpr uint32_t kToneHz = 4000;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerGateAndData = 0x03;

// BIOS data area shift byte: bit 4 Scroll Lock, bit 5 Num Lock, bit 6 Caps Lock.
constexpr uint32_t kShiftByte = 0x417;
constexpr uint8_t kLockBitsCleared = 0x8F;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;
constexpr uint8_t kLightPattern[] = {kNumLock, kCapsLock, kScrollLock, kCapsLock};
constexpr uint16_t kPatternLength = 4;

uint8_t savedShiftByte = 0;
uint16_t lightIndex = 0;

void speakerOn() {
    // Channel 2, low byte then high byte, mode 3 (square wave), binary.
    const uint16_t divisor = static_cast<uint16_t>(kPitClockHz / kToneHz);
    platform::outByte(kPitCommand, 0xB6);
    platform::outByte(kPitChannel2, static_cast<uint8_t>(divisor));
    platform::outByte(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
    platform::outByte(kSpeakerPort, platform::inByte(kSpeakerPort) | kSpeakerGateAndData);
}

void speakerOff() {
    platform::outByte(kSpeakerPort, platform::inByte(kSpeakerPort) & static_cast<uint8_t>(~kSpeakerGateAndData));
}

}  // namespace

void beep(int ms) {
    speakerOn();
    platform::delayMs(static_cast<uint32_t>(ms));
    speakerOff();
}

void beepSeries(int count, int onMs, int offMs) {
    for (int i = 0; i < count; ++i) {
        beep(onMs);
        platform::delayMs(static_cast<uint32_t>(offMs));
    }
}

void failureBeeps() { beepSeries(2, 10, 300); }

void fileBeeps() { beepSeries(3, 10, 300); }

void keyboardLights(LightMode mode) {
    uint8_t value = platform::readByte(kShiftByte) & kLockBitsCleared;
    switch (mode) {
    case LightMode::Save:
        savedShiftByte = value;
        return;
    case LightMode::Step:
        value |= kLightPattern[lightIndex];
        break;
    case LightMode::Restore:
        value = savedShiftByte;
        break;
    }
    platform::writeByte(kShiftByte, value);
    // The BIOS brings the LEDs in line with the shift byte on a keyboard poll.
    platform::keyAvailable();
    lightIndex = static_cast<uint16_t>((lightIndex + 1) % kPatternLength);
}

void resetKeyboardLights() {
    savedShiftByte = 0;
    lightIndex = 0;
}
