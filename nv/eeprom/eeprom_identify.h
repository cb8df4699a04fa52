// Which EEPROM part sits on the NVIDIA board.
#pragma once
#include <cstdint>

// 0: not supported; else 1..30 (21 unused), selecting erase and programming.
extern uint8_t eepromType;

// False only when the PROM pins fail to switch; prints the codes and the part.
bool identifyEeprom();
