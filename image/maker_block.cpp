// The "$KT" maker information block and the board variant of an image: the
// block's variant byte, or for images built without a block, a variant
// derived from the PCI device ID and the build marks.
#include "image/bios_image.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kMakerSearchFirst = 128;
// The last start at which the block's variant byte (+14) still lies inside a
// 64 KB window.
constexpr size_t kMakerSearchLast = 65521;
constexpr size_t kMakerVariant = 14;
constexpr size_t kNineByte = 0x56;

// A build mark and the variant it stands for; the second value applies when
// image byte 56h holds '9'.
struct MarkVariant {
    const char* mark;
    uint8_t variant;
    uint8_t variantWithNine;
};

// Boards of one chip told apart without a maker block. A row without marks
// gives its plain variant; a row with marks gives the variant of the first
// mark found, or unknown.
struct VariantRule {
    uint16_t deviceId;
    uint8_t plainVariant;
    int markCount;
    MarkVariant marks[2];
};

constexpr VariantRule kVariantRules[] = {
    {.deviceId = 0x5046, .plainVariant = 0, .markCount = 0, .marks = {}},
    {.deviceId = 0x514C, .plainVariant = 1, .markCount = 0, .marks = {}},
    {.deviceId = 0x5157, .plainVariant = kUnknownVariant, .markCount = 2,
     .marks = {{"qd832", 0, 0}, {"qd867", 1, 1}}},
    {.deviceId = 0x5159, .plainVariant = kUnknownVariant, .markCount = 2,
     .marks = {{"4x16", 2, 1}, {"8x16", 0, 0}}},
};

uint8_t variantByMarks(const uint8_t* bytes, size_t size, const VariantRule& rule) {
    const char* texts[2] = {rule.marks[0].mark, rule.marks[1].mark};
    uint32_t offset = 0;
    int found = findBuildMark(bytes, size, texts, rule.markCount, offset);
    if (found < 0) return kUnknownVariant;
    const MarkVariant& hit = rule.marks[found];
    return imageByte(bytes, size, kNineByte) == '9' ? hit.variantWithNine : hit.variant;
}
}  // namespace

uint32_t findMakerBlock(const uint8_t* bytes, size_t size) {
    // The first "$KT" wholly inside the bytes that starts in the search range:
    // each '$' found at once, then the two letters after it.
    const size_t end = std::min(size, kMakerSearchLast + 3);
    if (end < kMakerSearchFirst + 3) return kNoMakerBlock;
    const uint8_t* const lastStart = bytes + end - 3;
    for (const uint8_t* at = bytes + kMakerSearchFirst; at <= lastStart; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, '$', size_t(lastStart - at) + 1));
        if (at == nullptr) break;
        if (at[1] == 'K' && at[2] == 'T') return uint32_t(at - bytes);
    }
    return kNoMakerBlock;
}

uint8_t deriveVariant(const uint8_t* bytes, size_t size) {
    uint16_t deviceId = 0;
    if (!findPciDeviceId(bytes, size, deviceId)) return kUnknownVariant;
    for (const VariantRule& rule : kVariantRules) {
        if (rule.deviceId != deviceId) continue;
        return rule.markCount == 0 ? rule.plainVariant : variantByMarks(bytes, size, rule);
    }
    return kUnknownVariant;
}

uint8_t boardVariantOf(const uint8_t* bytes, size_t size) {
    uint32_t block = findMakerBlock(bytes, size);
    if (block == kNoMakerBlock) return deriveVariant(bytes, size);
    return imageByte(bytes, size, block + kMakerVariant);
}
