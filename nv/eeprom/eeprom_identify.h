// Which EEPROM part sits on the NVIDIA board.
#pragma once
#include <cstdint>

// 0: not supported; else 1..30 (21 unused), selecting erase and programming.
extern uint8_t eepromType;

// The JEDEC software ID codes at window offsets 0 and 1; the caller has the
// pins enabled.
void readParallelCodes(uint8_t& maker, uint8_t& device);
// An addressed serial command with the part selected: the opcode, then the
// address 00h 00h `low`.
void sendAddressedCommand(uint8_t opcode, uint8_t low);

// False only when the PROM pins fail to switch; prints the codes and the part.
bool identifyEeprom();
