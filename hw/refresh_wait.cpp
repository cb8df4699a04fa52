/*
 * Polls port 61h and counts each change of bit 4 from the level last seen.
 */
#include "hw/refresh_wait.h"

#include "hw/platform.h"

void waitRefreshToggles(uint32_t n) {
    uint8_t level = platform::inByte(0x61) & 0x10;
    // The 64-bit counter lets the loop end even for n = FFFFFFFFh.
    for (uint64_t toggle = 0; toggle <= n; ++toggle) {
        uint8_t now;
        do {
            now = platform::inByte(0x61) & 0x10;
        } while (now == level);
        level = now;
    }
}
