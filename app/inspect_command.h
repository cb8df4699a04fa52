// --inspect FILE: what a BIOS file holds, as the flash command's checks and
// "-v" and "-c" on a card holding it would see it, without any hardware.
#pragma once
#include <cstdio>

// Writes one "name: value" line a field to `out` for the image in `in`, or
// for each slot of a "$KT0" container. False when `in` is neither kind
// (nothing written then).
bool describeBiosFile(std::FILE* in, std::FILE* out);
