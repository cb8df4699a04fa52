/*
 * Makes three BIOS calls in order, because function 09h does not move the cursor itself.
 */
#include "hw/video_bios.h"

#include "hw/platform.h"

namespace {
constexpr uint8_t kVideoInterrupt = 0x10;
}

void videoPutChar(char character, uint8_t attribute) {
    platform::Registers write;
    write.eax = 0x0900 | uint8_t(character);
    write.ebx = attribute;  // BH = page 0
    write.ecx = 1;
    platform::intCall(kVideoInterrupt, write);

    platform::Registers cursor;
    cursor.eax = 0x0300;  // BH = page 0
    platform::intCall(kVideoInterrupt, cursor);

    platform::Registers move;
    move.eax = 0x0200;
    // Keeps the row in DH and adds one to the column: 0A05h becomes 0A06h. The cast stops a carry
    // into the row.
    move.edx = (cursor.edx & 0xFF00) | uint8_t((cursor.edx & 0xFF) + 1);
    platform::intCall(kVideoInterrupt, move);
}
