// Steps the serial programming procedures (page parts, SST 25VF parts, the
// controller's own protocol) take word for word.
#pragma once
#include <cstdint>

#include "ati/flash/serial/serial_controller.h"

// After a write enable sent with the opcode override: the controller idle
// within 2000 ms, else "timeout 1: poll idle after write enable"; then the
// part ready within 2000 ms, else "timeout 1: poll rom idle after write
// enable". A time-out gives the instruction register its value back.
const char* waitWriteEnableSent(RegisterAperture regs, RomWindow window, SavedInstruction& instruction);

// After a chip erase command: the controller idle within 2000 ms, else
// "timeout: poll idle after bulk erase"; then the part ready within
// `limitMs`, else `timeout`. The instruction register gets its value back
// and the controller is left idle.
const char* waitChipEraseDone(RegisterAperture regs, RomWindow window, SavedInstruction& instruction, uint32_t limitMs,
                              const char* timeout);

// A write that did not hold counts against the whole run: the eleventh ends
// it. Returns nullptr while the run may write again, else "write error at
// <offset>" in `text`.
const char* countWriteError(int& errors, uint32_t offset, char (&text)[32]);
