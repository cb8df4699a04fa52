// How long the serial procedures wait on the controller and on the part, in
// ms. A wait that runs past its limit ends the procedure with its message.
#pragma once
#include <cstdint>

// A one-byte command, a status write or a burst shifted out by the
// controller, and the part taking a write enable: microseconds on the wire,
// so this long means the controller or the part no longer answers.
constexpr uint32_t kSerialCommandLimitMs = 2000;
// The write disable: the controller after the command, and the whole loop of
// command and status read until the latch shows off. The part has nothing
// to finish, so the limit is shorter.
constexpr uint32_t kSerialWriteDisableCommandLimitMs = 1000;
constexpr uint32_t kSerialWriteDisableLimitMs = 1000;
// The part ready before identification: it may still be finishing what it
// was doing at power-up or when the last run ended.
constexpr uint32_t kSerialIdentifyReadyLimitMs = 5000;
// The SST 25VF512's chip erase (100 ms on its datasheet).
constexpr uint32_t kSerialSstEraseLimitMs = 10000;
// The page parts' chip erase, and every byte or page program of a part: the
// slowest parts' erase takes seconds, and a program goes on as long as the
// part reports busy rather than be cut off in the middle.
constexpr uint32_t kSerialProgramLimitMs = 600000;
