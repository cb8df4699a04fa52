#include "sim/flash/flash_array.h"

namespace sim {

FlashArray::FlashArray(uint32_t size, const std::vector<uint32_t>& stuck)
    : bytes_(size, 0xFF), stuck_(size, false) {
    for (uint32_t address : stuck)
        stuck_[address & mask()] = true;
}

void FlashArray::program(uint32_t address, uint8_t value) {
    if (!stuck(address))
        bytes_[address & mask()] &= value;
}

void FlashArray::store(uint32_t address, uint8_t value) {
    if (!stuck(address))
        bytes_[address & mask()] = value;
}

void FlashArray::erase(uint32_t begin, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        store(begin + i, 0xFF);
}

}  // namespace sim
