#include "image/byte_sum.h"

#include <algorithm>

uint32_t byteSum(const uint8_t* bytes, size_t size, uint32_t count) {
    const uint32_t held = uint32_t(std::min<size_t>(size, count));
    uint32_t sum = 0xFFu * (count - held);
    for (uint32_t i = 0; i < held; ++i) sum += bytes[i];
    return sum;
}
