// The memory array of a flash part, with the `stuck` fault applied: a stuck
// address keeps its old value whatever is programmed, stored or erased.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace sim {

class FlashArray {
public:
    // size is a power of two; stuck addresses are taken modulo size, as the
    // part decodes only its own address lines.
    FlashArray(uint32_t size, const std::vector<uint32_t>& stuck);

    std::vector<uint8_t>& bytes() { return bytes_; }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t mask() const { return size() - 1; }
    uint8_t at(uint32_t address) const { return bytes_[address & mask()]; }

    // Flash programming: bits only go from 1 to 0.
    void program(uint32_t address, uint8_t value);
    // program() of `length` bytes at address, address + 1, ...
    void program(uint32_t address, const uint8_t* values, uint32_t length);
    // A page-write EEPROM's write cycle: any value.
    void store(uint32_t address, uint8_t value);
    void erase(uint32_t begin, uint32_t length);
    // All FFh again, as built; the stuck addresses stay stuck.
    void powerUp() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0xFF}); }

private:
    bool stuck(uint32_t address) const { return stuck_[address & mask()]; }

    // A range that neither wraps nor holds a stuck address, taken at once.
    bool plain(uint32_t begin, uint32_t length) const {
        return !anyStuck_ && begin <= size() && length <= size() - begin;
    }

    std::vector<uint8_t> bytes_;
    std::vector<bool> stuck_;
    bool anyStuck_ = false;
};

}  // namespace sim
