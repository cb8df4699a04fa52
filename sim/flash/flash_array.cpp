#include "sim/flash/flash_array.h"

#include <algorithm>
#include <cstring>

namespace sim {

FlashArray::FlashArray(uint32_t size, const std::vector<uint32_t>& stuck)
    : bytes_(size, 0xFF), stuck_(size, false) {
    for (uint32_t address : stuck)
        stuck_[address & mask()] = true;
    anyStuck_ = !stuck.empty();
}

void FlashArray::program(uint32_t address, uint8_t value) {
    if (!stuck(address))
        bytes_[address & mask()] &= value;
}

void FlashArray::program(uint32_t address, const uint8_t* values, uint32_t length) {
    if (plain(address, length)) {
        // Eight bytes at a time: a page is 128 or 256 of them.
        uint8_t* bytes = bytes_.data() + address;
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t stored, programmed;
            std::memcpy(&stored, bytes + i, 8);
            std::memcpy(&programmed, values + i, 8);
            stored &= programmed;
            std::memcpy(bytes + i, &stored, 8);
        }
        for (; i < length; ++i)
            bytes[i] &= values[i];
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        program(address + i, values[i]);
}

void FlashArray::store(uint32_t address, uint8_t value) {
    if (!stuck(address))
        bytes_[address & mask()] = value;
}

void FlashArray::erase(uint32_t begin, uint32_t length) {
    if (plain(begin, length)) {
        std::fill_n(bytes_.begin() + begin, length, uint8_t{0xFF});
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        store(begin + i, 0xFF);
}

}  // namespace sim
