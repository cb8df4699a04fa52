// The file that keeps a card's flash contents between runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim {

// `size` bytes: a file shorter than that reads as if filled with FFh, a
// missing file is an erased part, bytes past `size` are not part of the ROM.
// Throws std::runtime_error naming the file when it exists but cannot be read.
std::vector<uint8_t> loadRomImage(const std::filesystem::path& file, size_t size);

// Writes a temporary file beside `file` and renames it over the old one, so an
// end at any moment leaves either the old contents or the new, never half.
// Throws std::runtime_error naming the file on failure.
void saveRomImage(const std::filesystem::path& file, const std::vector<uint8_t>& contents);

}  // namespace sim
