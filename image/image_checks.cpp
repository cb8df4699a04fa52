// The ROM header, its byte checksum and the bounded reads every check uses.
#include <algorithm>
#include <cstring>
#include <new>

#include "image/bios_image.h"
#include "image/byte_sum.h"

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

long findTextBetween(const uint8_t* bytes, size_t size, size_t first, size_t end, const char* text) {
    if (text[0] == '\0') return first < end && first <= size ? long(first) : -1;
    // Each start found by the text's first character at once (a search runs
    // over tens of kilobytes), then compared whole.
    const size_t last = std::min(end, size);
    for (size_t at = first; at < last; ++at) {
        const void* hit = std::memchr(bytes + at, static_cast<uint8_t>(text[0]), last - at);
        if (hit == nullptr) break;
        at = size_t(static_cast<const uint8_t*>(hit) - bytes);
        if (textAt(bytes, size, at, text)) return long(at);
    }
    return -1;
}

int checkImage(const uint8_t* bytes, size_t size) {
    if (imageByte(bytes, size, 0) != 0x55) return 1;
    if (imageByte(bytes, size, 1) != 0xAA) return 2;
    uint32_t declared = uint32_t(imageByte(bytes, size, 2)) * 512;
    if (declared == 0) return 3;
    return uint8_t(byteSum(bytes, size, declared)) == 0 ? 0 : 4;
}

uint16_t fillChecksum(const uint8_t* bytes, size_t size) {
    // The checksum of the image as a 64 KB part holds it: whatever lies past
    // the declared length is erased flash.
    uint32_t declared = uint32_t(imageByte(bytes, size, 2)) * 512;
    uint32_t fill = declared < 65536 ? 0xFFu * (65536 - declared) : 0;
    return uint16_t(byteSum(bytes, size, declared) + fill);
}
