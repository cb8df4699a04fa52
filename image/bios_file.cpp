#include "image/bios_file.h"

#include <cstring>

BiosFileKind biosFileKind(const uint8_t* header, size_t read) {
    if (read >= 2 && header[0] == 0x55 && header[1] == 0xAA) return BiosFileKind::Image;
    if (read >= 4 && std::memcmp(header, "$KT0", 4) == 0) return BiosFileKind::Container;
    return BiosFileKind::Neither;
}

uint32_t containerSlotOffset(const uint8_t* header, int slot) {
    const uint8_t* entry = header + 4 + 4 * slot;
    return uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16 | uint32_t(entry[3]) << 24;
}
