// A BIOS file is one image (it begins with 55h AAh) or a "$KT0" container:
// the signature and a table of eight 32-bit slot offsets, 0 for an empty
// slot. The first 36 bytes of the file tell the two apart.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kBiosFileHeaderSize = 36;  // "$KT0" and the slot table
constexpr int kContainerSlots = 8;

enum class BiosFileKind { Image, Container, Neither };

// `read`: how many of the header's bytes the file held.
BiosFileKind biosFileKind(const uint8_t* header, size_t read);

// The file offset of slot `slot` (0..7) of a container's header.
uint32_t containerSlotOffset(const uint8_t* header, int slot);
