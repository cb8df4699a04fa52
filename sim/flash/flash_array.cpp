#include "sim/flash/flash_array.h"

#include <algorithm>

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
        uint8_t* bytes = bytes_.data() + address;
        for (uint32_t i = 0; i < length; ++i)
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
