// The commands that only read the card: save, checksum, model and version.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// 0 on success, 1 on any failure. sizeText: optional size in kilobytes.
int saveCommand(const char* adapterText, const char* fileName, const char* sizeText);
void checksumCommand();
void modelCommand();

// What "-v" shows of a ROM's bytes (positions past `size` read as FFh), the
// texts made printable. No model name or version: no such line.
struct ModelText {
    std::optional<std::string> modelName;
    std::optional<std::string> version;
    bool fromMakerBlock = false;  // a maker block's lines each follow a blank line
    std::string signOn;
};
ModelText modelTextOf(const uint8_t* rom, size_t size);
