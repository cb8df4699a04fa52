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
    for (size_t offset = 0; offset < kPcirSearchEnd; ++offset) {
        if (textAt(bytes, size, offset, "PCIR")) {
            deviceId = imageWord(bytes, size, offset + kPcirDeviceId);
            return true;
        }
    }
    return false;
}

int findBuildMark(const uint8_t* bytes, size_t size, const char* const* marks, int count, uint32_t& offset) {
    for (size_t at = kMarkWindowFirst; at <= kMarkWindowLast; ++at) {
        for (int i = 0; i < count; ++i) {
            if (textAt(bytes, size, at, marks[i])) {
                offset = uint32_t(at);
                return i;
            }
        }
    }
    return -1;
}
