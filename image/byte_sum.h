// The plain sum of an image's bytes that both checksums are made from.
#pragma once
#include <cstddef>
#include <cstdint>

// The sum of positions 0..count-1, FFh for each past the bytes.
uint32_t byteSum(const uint8_t* bytes, size_t size, uint32_t count);
