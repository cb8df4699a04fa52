// The ROM header, its byte checksum and the bounded reads every check uses.
#include <cstring>
#include <new>

#include "image/bios_image.h"

bool allocateImage(BiosImage& image, uint32_t capacity) {
    image.bytes.reset(new (std::nothrow) uint8_t[capacity]);
    if (!image.bytes) {
        image.capacity = 0;
        return false;
    }
    std::memset(image.bytes.get(), 0xFF, capacity);
    image.capacity = capacity;
    image.size = 0;
    return true;
}

uint8_t imageByte(const uint8_t* bytes, size_t size, size_t offset) {
    return offset < size ? bytes[offset] : 0xFF;
}

uint16_t imageWord(const uint8_t* bytes, size_t size, size_t offset) {
    return uint16_t(imageByte(bytes, size, offset) | imageByte(bytes, size, offset + 1) << 8);
}

bool textAt(const uint8_t* bytes, size_t size, size_t offset, const char* text) {
    // A search calls this at every offset, and most differ in the first byte.
    if (offset < size && text[0] != '\0' && bytes[offset] != static_cast<uint8_t>(text[0])) return false;
    size_t length = std::strlen(text);
    return offset <= size && length <= size - offset && std::memcmp(bytes + offset, text, length) == 0;
}

int checkImage(const uint8_t* bytes, size_t size) {
    if (imageByte(bytes, size, 0) != 0x55) return 1;
    if (imageByte(bytes, size, 1) != 0xAA) return 2;
    uint32_t declared = uint32_t(imageByte(bytes, size, 2)) * 512;
    if (declared == 0) return 3;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < declared; ++i) sum = uint8_t(sum + imageByte(bytes, size, i));
    return sum == 0 ? 0 : 4;
}

uint16_t fillChecksum(const uint8_t* bytes, size_t size) {
    // The checksum of the image as a 64 KB part holds it: whatever lies past
    // the declared length is erased flash.
    uint32_t declared = uint32_t(imageByte(bytes, size, 2)) * 512;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < declared; ++i) sum = uint16_t(sum + imageByte(bytes, size, i));
    for (uint32_t i = declared; i < 65536; ++i) sum = uint16_t(sum + 0xFF);
    return sum;
}
