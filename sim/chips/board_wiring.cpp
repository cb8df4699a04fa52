#include "sim/chips/board_wiring.h"

namespace sim {
namespace {

struct WiringRule {
    bool permuted;          // the remapped line order below
    uint16_t addressXor;    // inverters on A0..A15
    uint8_t writeDataXor;   // inverters on the data lines, write direction only
};

// Remapped boards: window address bit k drives chip address line kAddressLine[k],
// bus data bit j is chip data line kDataLine[j].
constexpr int kAddressLine[16] = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13, 0, 8, 15, 10, 11, 9};
constexpr int kDataLine[8] = {0, 1, 2, 4, 5, 6, 7, 3};

WiringRule ruleFor(Wiring wiring) {
    switch (wiring) {
    case Wiring::Remapped: return {.permuted = true, .addressXor = 0, .writeDataXor = 0};
    case Wiring::Inverted: return {.permuted = false, .addressXor = 0xFFFF, .writeDataXor = 0xFF};
    case Wiring::Normal: break;
    }
    return {.permuted = false, .addressXor = 0, .writeDataXor = 0};
}

// Bit k of `value` moves to bit line[k] (or stays when not permuted).
uint32_t spread(uint32_t value, const int* line, int bits, bool permuted) {
    if (!permuted)
        return value;
    uint32_t out = 0;
    for (int k = 0; k < bits; ++k)
        if (value & (1u << k))
            out |= 1u << line[k];
    return out;
}

// Bit line[k] of `value` moves to bit k: the inverse of spread.
uint32_t gather(uint32_t value, const int* line, int bits, bool permuted) {
    if (!permuted)
        return value;
    uint32_t out = 0;
    for (int k = 0; k < bits; ++k)
        if (value & (1u << line[k]))
            out |= 1u << k;
    return out;
}

}  // namespace

BoardWiring::BoardWiring(Wiring wiring) : straight_(wiring == Wiring::Normal) {
    const WiringRule rule = ruleFor(wiring);
    for (uint32_t i = 0; i < 256; ++i) {
        // Each half carries its half of the inverters; the halves combine by
        // XOR, so a rule may permute and invert at once.
        addressLow_[i] = static_cast<uint16_t>(spread(i, kAddressLine, 16, rule.permuted) ^ (rule.addressXor & 0x00FF));
        addressHigh_[i] = static_cast<uint16_t>(spread(i << 8, kAddressLine, 16, rule.permuted) ^ (rule.addressXor & 0xFF00));
        inverseLow_[i] = static_cast<uint16_t>(gather(i ^ (rule.addressXor & 0x00FF), kAddressLine, 16, rule.permuted));
        inverseHigh_[i] = static_cast<uint16_t>(gather((i << 8) ^ (rule.addressXor & 0xFF00), kAddressLine, 16, rule.permuted));
        writeData_[i] = static_cast<uint8_t>(spread(i, kDataLine, 8, rule.permuted) ^ rule.writeDataXor);
        readData_[i] = static_cast<uint8_t>(gather(i, kDataLine, 8, rule.permuted));
        shownAs_[i] = static_cast<uint8_t>(spread(i, kDataLine, 8, rule.permuted));
    }
}

uint32_t BoardWiring::chipAddress(uint32_t windowOffset) const {
    return (windowOffset & ~0xFFFFu) | (addressHigh_[(windowOffset >> 8) & 0xFF] ^ addressLow_[windowOffset & 0xFF]);
}

uint32_t BoardWiring::windowOffset(uint32_t chipAddress) const {
    return (chipAddress & ~0xFFFFu) | (inverseHigh_[(chipAddress >> 8) & 0xFF] ^ inverseLow_[chipAddress & 0xFF]);
}

}  // namespace sim
