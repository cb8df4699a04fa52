// Searches of an image's first bytes: the PCI data structure by its
// signature and the build marks a BIOS build leaves in its text.
#include "image/bios_image.h"

namespace {
constexpr size_t kPcirSearchEnd = 1024;  // start offsets 0..1023
constexpr size_t kPcirDeviceId = 6;
constexpr size_t kMarkWindowFirst = 128;
constexpr size_t kMarkWindowLast = 639;
}  // namespace

bool findPciDeviceId(const uint8_t* bytes, size_t size, uint16_t& deviceId) {
    const long offset = findTextBetween(bytes, size, 0, kPcirSearchEnd, "PCIR");
    if (offset < 0) return false;
    deviceId = imageWord(bytes, size, size_t(offset) + kPcirDeviceId);
    return true;
}

int findBuildMark(const uint8_t* bytes, size_t size, const char* const* marks, int count, uint32_t& offset) {
    // The earliest start of any mark; of marks starting there, the first in order.
    int found = -1;
    long earliest = -1;
    for (int i = 0; i < count; ++i) {
        const long at = findTextBetween(bytes, size, kMarkWindowFirst, kMarkWindowLast + 1, marks[i]);
        if (at >= 0 && (found < 0 || at < earliest)) {
            found = i;
            earliest = at;
        }
    }
    if (found >= 0) offset = uint32_t(earliest);
    return found;
}
