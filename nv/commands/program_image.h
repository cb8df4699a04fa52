// Programming the loaded image into the NVIDIA board's EEPROM and checking
// the ROM against it afterwards.
#pragma once
#include <cstdint>
#include <cstdio>

// Loads the image when it is not loaded yet, then programs it; false when
// fewer bytes than the image holds were written.
bool programmingCycle(uint8_t type, FILE* file);

// After programming: the ROM's first imageSize bytes against the loaded
// image. False when the comparison could not run (pins, ROM size, memory,
// read-back); firstDifference -1 when they are equal, else the first
// differing offset (imageSize when the ROM's own length is longer).
bool compareRomWithImage(uint8_t type, int32_t& firstDifference);
