// The flash command's branch for cards with a serial ROM.
#pragma once

// Results as the flash command's: 0, 1, 2, 3 or 81.
int flashSerialRom(int adapter, const char* fileName, int mode);
