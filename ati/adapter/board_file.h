// BNDN.INI: the board to flash named by its PCI bus and device/function byte.
#pragma once
#include <cstddef>
#include <cstdint>

// True when a line for key was found; value receives the text after "=".
bool readIniValue(const char* fileName, const char* key, char* value, size_t valueSize);
// The adapter BNDN.INI names; ends the program (status 1) when there is none.
uint16_t selectBoardFromIni();
