#include <array>

#include "nv/image/rom_image.h"

namespace {

// IEEE 802.3, reflected polynomial.
constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t crc32(const uint8_t* bytes, uint32_t count) {
    uint32_t reg = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
        reg = kCrcTable[(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}
