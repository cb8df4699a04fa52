// The card side of the image checks and read-only commands: an adapter's
// chip definition, its ROM type strap and copies of its ROM window.
#pragma once
#include <cstdint>

#include "ati/adapter/adapter_table.h"
#include "ati/config/ati_config.h"
#include "hw/physical_memory.h"

// The adapter's chip definition. An adapter whose device ID matched only
// definitions of the other ROM kind has none (its index is asicCount): it
// gets an empty definition, so that no script of another chip's definition
// runs on it.
AsicDef& definitionOf(const Adapter& adapter);

// ROM type strap: bits 20..23 of register E4h.
unsigned romTypeOf(RegisterAperture regs);

// Copies `length` bytes from the start of the ROM window: a parallel ROM in
// one block copy, a serial ROM one byte at a time (each byte is a read
// command of the chip's serial ROM controller).
void copyRomWindow(RomWindow window, uint8_t* destination, uint32_t length, bool parallel);

// Scans and sets up adapter 0 for reading, as -c and -v do; prints
// "Adapter 0 not found." or the set-up's message and returns nullptr on failure.
const Adapter* setUpFirstAdapterForReading(RegisterAperture& regs, RomWindow& window);
