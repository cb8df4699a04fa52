// The ROM type strap (bits 20..23 of chip register E4h) and its names.
#pragma once
#include <cstdint>

// 16 entries; equal texts share one string, so a kind is tested by pointer.
extern const char* const romTypeNames[16];
extern const char* const kNoRomName;     // "No ROM"
extern const char* const kParallelName;  // "Parallel"

// " no" and "yes", indexed by a 0/1 flag.
extern const char* const yesNoText[2];

// True for the "No ROM" and "Parallel" types: the ROM is not a serial part.
bool isParallelRomType(unsigned romType);

// The straps give the ST M25P05 as 11 as well as 12; after identification
// both are taken as 12, one part with one size and one procedure.
unsigned foldSerialRomType(unsigned romType);
