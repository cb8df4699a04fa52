// Every check of a BIOS image on any bytes: header and checksums, part
// number, family and revision, maker block, PCI data structure, build marks
// and board variant. Each must read only the bytes it was given and give a
// result that the bytes bear out.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "image/bios_image.h"
#include "fuzz/fuzz_support.h"

namespace {

// A short input reads as if padded with 0xFF, so the checks below can index any offset without a
// bounds test of their own. The expected results rest on this same rule.
uint8_t byteAt(const uint8_t* data, size_t size, size_t offset) { return offset < size ? data[offset] : 0xFF; }

// The first start offset in [first, last] of `text` wholly inside the bytes, or -1.
long firstOccurrence(const uint8_t* data, size_t size, size_t first, size_t last, const char* text) {
    size_t length = std::strlen(text);
    // The size test comes first because size - length is unsigned and would wrap for an input
    // shorter than the text.
    if (size < length || first > size - length) return -1;
    // `last` limits where the text starts, not where it ends. With 10 bytes, a 4-character text
    // and last = 1023, end is 6, and the final comparison covers bytes 6 to 9.
    size_t end = std::min(last, size - length);
    for (size_t at = first; at <= end; ++at)
        if (data[at] == uint8_t(text[0]) && std::memcmp(data + at, text, length) == 0) return long(at);
    return -1;
}

void checkHeader(const uint8_t* data, size_t size) {
    int result = checkImage(data, size);
    fuzz::check(result >= 0 && result <= 4, "checkImage gave a result outside 0..4");
    uint8_t b0 = byteAt(data, size, 0), b1 = byteAt(data, size, 1), b2 = byteAt(data, size, 2);
    uint32_t declared = uint32_t(b2) * 512;
    // The expected code is worked out separately from the bytes, and the first rule that fails
    // decides it. An empty input has b0 = 0xFF and so expects 1.
    int expected = 0;
    if (b0 != 0x55) expected = 1;
    else if (b1 != 0xAA) expected = 2;
    else if (declared == 0) expected = 3;
    else {
        uint8_t sum = 0;
        // The declared length may exceed the input, and the missing bytes then count as 0xFF. The
        // sum is kept modulo 256.
        for (uint32_t i = 0; i < declared; ++i) sum = uint8_t(sum + byteAt(data, size, i));
        expected = sum == 0 ? 0 : 4;
    }
    fuzz::check(result == expected, "checkImage gave another result than the bytes call for");

    uint16_t fill = 0;
    for (uint32_t i = 0; i < declared; ++i) fill = uint16_t(fill + byteAt(data, size, i));
    // Bytes from the declared length up to 64 KiB count as 0xFF even where the input has data
    // there. With b2 = 1, the 65024 fill bytes add 512 modulo 65536. From b2 = 0x80 up, this loop
    // does not run.
    for (uint32_t i = declared; i < 65536; ++i) fill = uint16_t(fill + 0xFF);
    fuzz::check(fillChecksum(data, size) == fill, "fillChecksum differs from the sum of the bytes and the fill");
}

void checkDerivedFields(const char* partNumber) {
    char family[kPartFamilySize];
    partFamily(partNumber, family);
    size_t familyLength = strnlen(family, sizeof family);
    fuzz::check(familyLength < sizeof family, "the part family is not terminated");
    // A part number shorter than seven characters must come back whole: "113-12" gives a family of
    // length 6.
    fuzz::check(familyLength == std::min<size_t>(7, std::strlen(partNumber)) &&
                    std::strncmp(family, partNumber, familyLength) == 0,
                "the part family is not the part number's first seven characters", family);

    char digits[kPartNumberSize];
    revisionDigits(partNumber, digits);
    fuzz::check(strnlen(digits, sizeof digits) < sizeof digits, "the revision digits are not terminated");
    uint32_t revision = partRevision(partNumber);
    // Seven places are zeros, so six digits at most remain.
    fuzz::check(revision <= 999999, "a revision of more than six digits");
    if (partNumber[0] == '\0') fuzz::check(revision == 0, "an empty part number has a revision");
}

void checkPartNumber(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> partNumber(new char[kPartNumberSize]);
    // Filling the buffer with 'x' exposes a missing terminator, since strnlen then returns the
    // full capacity.
    std::memset(partNumber.get(), 'x', kPartNumberSize);
    bool found = findPartNumber(data, size, partNumber.get());
    size_t length = strnlen(partNumber.get(), kPartNumberSize);
    fuzz::check(length < kPartNumberSize, "the part number is not terminated");
    if (found) {
        fuzz::check(std::strncmp(partNumber.get(), "113-", 4) == 0, "a part number that does not begin 113-",
                    partNumber.get());
        fuzz::check(memmem(data, size, partNumber.get(), length) != nullptr, "a part number the bytes do not hold",
                    partNumber.get());
    } else {
        fuzz::check(length == 0, "no part number found, yet one was given");
    }
    checkDerivedFields(partNumber.get());

    // The same through the record the flash command fills.
    BiosImage image;
    // An empty input still asks for one byte; image.size is set to the true length afterwards.
    if (!allocateImage(image, uint32_t(std::max<size_t>(size, 1)))) fuzz::fail("allocateImage failed");
    if (size > 0) std::memcpy(image.bytes.get(), data, size);
    image.size = uint32_t(size);
    // The search has to run first, as it fills the partNumber and partRevision compared here and
    // below.
    fuzz::check(findPartNumber(image) == found && std::strcmp(image.partNumber, partNumber.get()) == 0,
                "the record's part number differs from the plain search");
    fuzz::check(image.partRevision == partRevision(partNumber.get()), "the record's revision differs");

    // Any text at all as a part number: the first bytes of the input.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40)));
    // This text need not begin with 113-, and it is empty when the input is empty or starts with a
    // NUL.
    checkDerivedFields(text.c_str());
}

void checkSearches(const uint8_t* data, size_t size) {
    uint32_t block = findMakerBlock(data, size);
    // A block starting at 65521 has its byte 14 at 65535, the last offset of a 64 KiB image.
    long expectedBlock = firstOccurrence(data, size, 128, 65521, "$KT");
    fuzz::check(block == (expectedBlock < 0 ? kNoMakerBlock : uint32_t(expectedBlock)),
                "findMakerBlock is not the first $KT from 128 to 65521");

    uint16_t deviceId = 0;
    bool hasPcir = findPciDeviceId(data, size, deviceId);
    long pcir = firstOccurrence(data, size, 0, 1023, "PCIR");
    fuzz::check(hasPcir == (pcir >= 0), "findPciDeviceId disagrees with the bytes about a PCIR");
    // The word is little-endian: bytes 02 10 give 0x1002. PCIR may be the last text in the input,
    // in which case both bytes read as 0xFF.
    if (hasPcir)
        fuzz::check(deviceId == uint16_t(byteAt(data, size, size_t(pcir) + 6) | byteAt(data, size, size_t(pcir) + 7) << 8),
                    "the device ID is not the word at PCIR + 6");

    static const char* const kMarks[] = {"qd832", "qd867", "4x16", "8x16", "lcemu1pn.002", "$TM64RX"};
    uint32_t offset = 0;
    int found = findBuildMark(data, size, kMarks, int(std::size(kMarks)), offset);
    fuzz::check(found >= -1 && found < int(std::size(kMarks)), "findBuildMark gave an index outside its marks");
    if (found >= 0) {
        // The offset is checked only after a hit; its starting 0 lies outside the window, so a hit
        // that leaves it unset fails here.
        fuzz::check(offset >= 128 && offset <= 639, "a build mark outside the mark window");
        fuzz::check(textAt(data, size, offset, kMarks[found]), "a build mark the bytes do not hold");
    }

    uint8_t derived = deriveVariant(data, size);
    fuzz::check(derived <= 2 || derived == kUnknownVariant, "deriveVariant gave a variant no rule has");
    uint8_t variant = boardVariantOf(data, size);
    // A block found near the end of the input may lack its byte 14, and the expected variant is
    // then 0xFF.
    if (block == kNoMakerBlock) fuzz::check(variant == derived, "without a block the variant is not the derived one");
    else fuzz::check(variant == byteAt(data, size, block + 14), "the variant is not the block's byte 14");
}

}  // namespace

// Each check takes the raw input and can run alone. libFuzzer expects 0 for an input handled
// normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkHeader(data, size);
    checkPartNumber(data, size);
    checkSearches(data, size);
    return 0;
}
