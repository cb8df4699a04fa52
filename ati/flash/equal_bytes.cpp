// Leading equal bytes: the verify after programming and the test whether the
// ROM already holds the image.
#include "ati/flash/parallel_program.h"

uint32_t countEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

uint32_t countEqualWindowBytes(Linear window, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n && readWindow(window, i) == b[i]) ++i;
    return i;
}
