// The chip erase of the NVIDIA board's EEPROM, for the parts that need one
// before programming.
#pragma once
#include <cstdint>

// Erases when the type needs it; false for an unsupported type or when the
// PROM pins fail. Page parts and the serial parts (which erase inside their
// programming procedure) pass at once.
bool eraseEeprom(uint8_t type);
