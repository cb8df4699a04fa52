// The serial lock probe of the adapter list.
#pragma once
#include <cstdint>

// Lock probe: 1 locked, 0 not locked or set-up failed, 2 no memory.
int probeSerialLock(uint8_t bus, uint8_t devfn, uint16_t asicIndex);
