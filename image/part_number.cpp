// The BIOS part number ("BiosP/N"), its family and its revision number.
#include <cstdio>
#include <cstring>

#include "image/bios_image.h"

namespace {
constexpr size_t kInfoHeaderPointer = 0x48;
constexpr size_t kPartTextPointer = 0x12;  // inside the information header
constexpr char kPartPrefix[] = "113-";
constexpr int kFamilyLength = 7;

// Length of the NUL-terminated text at offset, or false when the text runs
// past the end of the bytes.
bool terminatedLength(const uint8_t* bytes, size_t size, size_t offset, size_t& length) {
    if (offset >= size) return false;
    const void* nul = std::memchr(bytes + offset, 0, size - offset);
    if (nul == nullptr) return false;
    length = size_t(static_cast<const uint8_t*>(nul) - (bytes + offset));
    return true;
}
}  // namespace

bool findPartNumber(const uint8_t* bytes, size_t size, char partNumber[kPartNumberSize]) {
    partNumber[0] = '\0';
    if (size < kInfoHeaderPointer + 2) return false;
    size_t header = imageWord(bytes, size, kInfoHeaderPointer);
    if (header + kPartTextPointer + 2 > size) return false;
    size_t text = imageWord(bytes, size, header + kPartTextPointer);
    size_t length = 0;
    if (!terminatedLength(bytes, size, text, length)) return false;

    const char* start = reinterpret_cast<const char*>(bytes + text);
    const char* found = std::strstr(start, kPartPrefix);
    if (found == nullptr) return false;
    int n = 0;
    while (n < kPartNumberSize - 1 && found[n] != '\0') {
        partNumber[n] = found[n];
        ++n;
    }
    partNumber[n] = '\0';
    return true;
}

void partFamily(const char* partNumber, char family[kPartFamilySize]) {
    // The first seven characters ("113-" and three more), fewer when shorter.
    std::snprintf(family, kPartFamilySize, "%.*s", kFamilyLength, partNumber);
}

void revisionDigits(const char* partNumber, char digits[kPartNumberSize]) {
    // Positions past a short part number stay NUL, so "113-5" reads as 0.
    std::memset(digits, 0, kPartNumberSize);
    std::strncpy(digits, partNumber, kPartNumberSize - 1);
    for (int i = 0; i < kPartNumberSize - 1; ++i) {
        if (i < kFamilyLength || digits[i] == '-') digits[i] = '0';
    }
}

uint32_t partRevision(const char* partNumber) {
    if (partNumber[0] == '\0') return 0;
    char digits[kPartNumberSize];
    revisionDigits(partNumber, digits);
    uint32_t value = 0;
    for (int i = 0; digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + uint32_t(digits[i] - '0');
    return value;
}

bool findPartNumber(BiosImage& image) {
    bool found = findPartNumber(image.bytes.get(), image.size, image.partNumber);
    partFamily(image.partNumber, image.partFamily);
    image.partRevision = partRevision(image.partNumber);
    return found;
}
