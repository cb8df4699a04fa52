// One SPI transaction on a serial part: CS# low, the bytes out, then
// `responseBytes` bytes clocked in while 00h goes out, CS# high.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/devices/flash/flash_part.h"

namespace sim {

inline std::vector<uint8_t> runSpiFrame(SpiFlash& part, const std::vector<uint8_t>& out,
                                        size_t responseBytes) {
    part.select();
    for (uint8_t byte : out)
        part.transfer(byte);
    std::vector<uint8_t> response(responseBytes);
    for (auto& byte : response)
        byte = part.transfer(0x00);
    part.deselect();
    return response;
}

}  // namespace sim
