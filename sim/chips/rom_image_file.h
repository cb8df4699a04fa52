// The file that keeps a card's flash contents between runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim {

// The file an image name stands for: symbolic links followed one at a time,
// so a link that names a file still to be made gives that name. Throws
// std::runtime_error naming the file for a link loop.
std::filesystem::path imageFileTarget(const std::filesystem::path& file);

// True when the two names stand for the same file, whether it exists yet or
// not (a card's image and a trace file must never be one file).
bool sameImageFile(const std::filesystem::path& a, const std::filesystem::path& b);

// `size` bytes: a file shorter than that reads as if filled with FFh, a
// missing file is an erased part. Throws std::runtime_error naming the file
// when it cannot be read, is not a regular file, or is longer than `size`
// (its tail would be lost at the write-back).
std::vector<uint8_t> loadRomImage(const std::filesystem::path& file, size_t size);

// Writes a temporary file in the folder of the file `file` names (through its
// symbolic links), with the old file's permissions, and renames it over it, so
// an end at any moment leaves either the old contents or the new, never half.
// Throws std::runtime_error naming the file on failure, the old file whole,
// and counts the failure.
void saveRomImage(const std::filesystem::path& file, const std::vector<uint8_t>& contents);

// The write-backs that failed in this process so far: a run whose flash did
// not persist must not end with the program's own status.
unsigned romImageSaveFailures();

}  // namespace sim
