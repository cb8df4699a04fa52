// Leading equal bytes: the verify after programming and the test whether the
// ROM already holds the image.
#include "ati/flash/parallel/parallel_program.h"

#include "hw/progress_line.h"

namespace {
constexpr uint32_t kVerifyStep = 4096;
}  // namespace

uint32_t countEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

uint32_t countEqualWindowBytes(RomWindow window, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n && readWindow(window, i) == b[i]) ++i;
    return i;
}

uint32_t verifyWindowBytes(RomWindow window, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n) {
        showProgressLine("Verifying", i, n);
        uint32_t stepEnd = n - i > kVerifyStep ? i + kVerifyStep : n;
        while (i < stepEnd && readWindow(window, i) == b[i]) ++i;
        if (i < stepEnd) break;
    }
    return i;
}
