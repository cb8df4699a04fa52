// A VGA BIOS image, from a file or from a card's ROM window, and the checks
// built on its layout: header and byte checksum, PCI data structure, BIOS
// part number, "$KT" maker information block and board variant.
//
// Every check is a plain function over (bytes, size) and never reads outside
// them. Where a reader of a filled image buffer would see FFh (positions past
// the bytes read from a file, or an erased ROM), positions at or beyond
// `size` read as FFh; a pointer or a text that leaves the bytes gives the
// check's "none" result instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr uint32_t kFlashImageSize = 196608;   // the flash command's image buffers
constexpr uint32_t kMatchWindowSize = 65536;   // the board-match test's window
constexpr uint32_t kRomWindowSize = 131072;    // what a set-up maps of a card's ROM
constexpr int kPartNumberSize = 14;            // 13 characters and the NUL
constexpr int kPartFamilySize = 8;             // "113-" and three more, and the NUL
constexpr uint8_t kUnknownVariant = 0xFF;
constexpr uint32_t kNoMakerBlock = 0xFFFFFFFF;

struct BiosImage {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t capacity = 0;        // bytes allocated
    uint32_t size = 0;            // bytes held
    uint32_t fileOffset = 0;      // 0 for a single image, the slot offset in a container
    uint32_t declaredLength = 0;  // length byte at 02h times 512
    uint16_t pcirOffset = 0;      // word at 18h
    uint16_t deviceId = 0;        // of the PCI data structure
    char partNumber[kPartNumberSize] = {};
    char partFamily[kPartFamilySize] = {};
    uint32_t partRevision = 0;
    uint8_t variant = kUnknownVariant;
};

// Reserves `capacity` bytes, all FFh; false when memory is short.
bool allocateImage(BiosImage& image, uint32_t capacity);

// Bounds-checked little-endian reads; positions past `size` read as FFh.
uint8_t imageByte(const uint8_t* bytes, size_t size, size_t offset);
uint16_t imageWord(const uint8_t* bytes, size_t size, size_t offset);
// True when `text` (without its NUL) lies wholly inside the bytes at offset.
bool textAt(const uint8_t* bytes, size_t size, size_t offset, const char* text);
// The first offset from `first` to end - 1 at which textAt holds, or -1.
long findTextBetween(const uint8_t* bytes, size_t size, size_t first, size_t end, const char* text);

// Header and checksum: 0 valid; 1 byte 0 not 55h; 2 byte 1 not AAh;
// 3 length byte 0; 4 the 8-bit sum of the declared length is not 0.
int checkImage(const uint8_t* bytes, size_t size);
// Sum of the declared length plus FFh for every further position up to
// offset 65,535.
uint16_t fillChecksum(const uint8_t* bytes, size_t size);

// The BIOS part number: the first "113-" in the NUL-terminated text that the
// word at (word at 48h) + 12h points at, 13 characters at most.
bool findPartNumber(const uint8_t* bytes, size_t size, char partNumber[kPartNumberSize]);
void partFamily(const char* partNumber, char family[kPartFamilySize]);
// The text the revision is read from: the part number with its first seven
// characters and every '-' made '0' ("113-50501-102" gives "0000000010102").
void revisionDigits(const char* partNumber, char digits[kPartNumberSize]);
uint32_t partRevision(const char* partNumber);
// findPartNumber on image.bytes, filling partNumber, partFamily and partRevision.
bool findPartNumber(BiosImage& image);

// Offset of the first "$KT" from 128 to 65,521, or kNoMakerBlock.
uint32_t findMakerBlock(const uint8_t* bytes, size_t size);
// The device ID of the first "PCIR" at offsets 0..1023; false without one.
bool findPciDeviceId(const uint8_t* bytes, size_t size, uint16_t& deviceId);
// Build marks: the first start offset from 128 to 639 at which one of the
// `count` texts occurs, the texts tried in order at each offset. Returns the
// index of the text found and sets `offset`, or -1.
int findBuildMark(const uint8_t* bytes, size_t size, const char* const* marks, int count, uint32_t& offset);
uint8_t deriveVariant(const uint8_t* bytes, size_t size);
uint8_t boardVariantOf(const uint8_t* bytes, size_t size);

