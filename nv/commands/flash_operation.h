// Flashing a BIOS file into the NVIDIA board's EEPROM: open, kind of file,
// identification, checks, erase, programming, compare, version and CRC.
#pragma once

// `name` is the chosen file name (empty when none was given). Returns the
// command processor's status; a file of neither kind ends the program.
int flashOperation(const char* name);
