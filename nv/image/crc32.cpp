#include <bit>
#include <cstddef>
#include <cstring>

#include "nv/image/rom_image.h"

namespace {

// IEEE 802.3, reflected polynomial. Table k advances the register over a
// byte followed by k zero bytes, so that eight bytes take one step.
struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.t[0][n] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables.t[k][n] = (tables.t[k - 1][n] >> 8) ^ tables.t[0][tables.t[k - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

}  // namespace

uint32_t crc32(const uint8_t* bytes, uint32_t count) {
    const auto& t = kCrcTables.t;
    uint32_t reg = 0xFFFFFFFFu;
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        // The eight bytes in one load, the first in the low bits.
        uint64_t eight;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&eight, bytes + i, 8);
        } else {
            eight = 0;
            for (int k = 7; k >= 0; --k) eight = eight << 8 | bytes[i + k];
        }
        const uint32_t low = reg ^ uint32_t(eight);
        const uint32_t high = uint32_t(eight >> 32);
        reg = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < count; ++i)
        reg = t[0][(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}
