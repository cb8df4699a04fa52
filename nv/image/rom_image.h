// The NVIDIA board's ROM as an image: its size, saving it, comparing it with
// a file, model name and version, checksum, the Control Block version with
// the CRC-32, and the checks of an image file against the chip and card.
//
// Each operation that reads the ROM switches the PROM pins on and off itself
// and fails when they do not switch on. Offsets taken from ROM or file bytes
// are checked against the bytes read: a malformed ROM gives the not-found
// text of the operation, never a read outside a buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The image to flash: loaded at most once a run, then used by the PCI ID
// check, the board-variant check and programming. imageSize 0 = not loaded.
constexpr uint32_t kNvImageCapacity = 65536;
extern uint8_t nvImage[kNvImageCapacity];
extern uint32_t imageSize;

// The part of the ROM window the operations read: the largest part fitted on
// these boards (128 KB). The size rule never asks for more than 130,560 bytes.
constexpr uint32_t kNvRomWindowSize = 131072;

// ROM byte 02h times 512, extended to the end of the TV data structure when
// byte 34h bit 7 says there is one. The caller has the pins enabled.
bool readRomSize(uint32_t& size);

bool saveRom(uint8_t type, FILE* file);
bool showVersionAndCrc(uint8_t type);
// True when the comparison ran; firstDifference is -1 when the file from
// imageOffset to its end equals the ROM, else the first differing offset.
bool compareRomWithFile(uint8_t type, FILE* file, uint32_t imageOffset, int32_t& firstDifference);
bool showChecksum();
bool showModelAndVersion();

// What showModelAndVersion shows of a ROM window of kNvRomWindowSize bytes,
// the texts made printable: the maker block's model and version (or
// UNKNOWN), the sign-on message, and by the BIOS layout the NVIDIA source
// version (new) or the text after the sign-on message (old).
struct NvModelText {
    std::string modelName, version, signOn;
    bool newLayout = false;
    std::string sourceVersion, secondText;
};
NvModelText nvModelTextOf(const uint8_t* window);

// The ROM size readRomSize gives for these bytes (positions past `size`
// read as FFh); 0 for a length byte of 0.
uint32_t romSizeOf(const uint8_t* bytes, uint32_t size);

// The Control Block: the offset of the first signature FFh 7Fh "NV" whose
// block (with the BIOS version bytes) lies inside the bytes.
constexpr uint32_t kControlBlockVersion = 5;
constexpr uint32_t kControlBlockBiosVersion = 10;  // four bytes, 13 the most significant
bool findControlBlock(const uint8_t* bytes, uint32_t size, uint32_t& block);

// Reads up to 64 KB from the file's current position when nothing is loaded.
bool loadImage(uint8_t type, FILE* file);
// Loads the image and compares its PCI IDs with table row `row`, asking the
// user whether to go on when they differ.
bool checkPciIds(uint8_t type, FILE* file, int row);
// The board variant of the image (maker block byte 14) against the card's.
// The variant is FFh for bytes without a maker block.
uint8_t makerBlockVariant(const uint8_t* bytes, uint32_t size);
bool matchCardVariant(const uint8_t* image, uint32_t size);

// The register of the IEEE 802.3 CRC-32 (starting at FFFFFFFFh, not
// complemented at the end): the standard CRC-32 is its complement.
uint32_t crc32(const uint8_t* bytes, uint32_t count);
