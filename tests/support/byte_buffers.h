// Whole files and byte arrays handled a buffer at a time. The tests' own
// code is compiled without optimisation, where an iterator loop over a
// megabyte image costs several calls a byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testbytes {

// The file's bytes, as text and as bytes; none when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return std::move(text).str();
}
inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    const std::string bytes = fileText(path);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
}

// How many of the bytes are `value` (as std::count counts them).
inline std::ptrdiff_t countByte(std::span<const uint8_t> bytes, uint8_t value) {
    std::ptrdiff_t count = 0;
    const uint8_t* end = bytes.data() + bytes.size();
    for (const uint8_t* b = bytes.data(); b != end; ++b) count += *b == value;
    return count;
}

}  // namespace testbytes
