// One SPI transaction on a serial part: CS# low, the bytes out, then
// `responseBytes` bytes clocked in while 00h goes out, CS# high.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "sim/flash/flash_part.h"

namespace sim {

// The response lands in `response` (its size is the number of bytes clocked in).
inline void runSpiFrame(SpiFlash& part, std::span<const uint8_t> out, std::span<uint8_t> response) {
    part.frame(out, response);
}

inline std::vector<uint8_t> runSpiFrame(SpiFlash& part, const std::vector<uint8_t>& out,
                                        size_t responseBytes) {
    std::vector<uint8_t> response(responseBytes);
    runSpiFrame(part, std::span<const uint8_t>(out), std::span<uint8_t>(response));
    return response;
}

}  // namespace sim
