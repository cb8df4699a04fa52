// Builds VGA BIOS images and "$KT0" container files for tests and examples.
// Header-only and free of the program's headers, so that tests can build the
// fixtures they need without trusting the code they test.
//
// An image built with the defaults is a valid ATI image: 55h AAh, a length
// byte, a PCI data structure behind the pointer at 18h, the chip maker's
// information header behind the pointer at 48h whose word at +12h points at
// the part-number text, a sign-on message at 82h and a last byte that makes
// the 8-bit sum of the declared length 0. Every field can be moved, left out
// or broken, because the tests need malformed images as much as good ones.
// Bytes that would fall outside the image are dropped silently, so a pointer
// may point past the end of the image on purpose.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace biosimage {

using Bytes = std::vector<uint8_t>;

// Default places of the parts of an image. They keep clear of the sign-on
// message (82h..101h) and of the window searched for build marks
// (start offsets 128..639, so up to about 290h), and the PCI data structure lies inside the first 1024 bytes,
// where a search for "PCIR" finds it.
constexpr uint32_t kSignOnOffset = 0x82;
constexpr uint32_t kSignOnSize = 128;
constexpr uint32_t kPcirOffset = 0x2A0;
constexpr uint32_t kInfoHeaderOffset = 0x2C0;
constexpr uint32_t kPartTextOffset = 0x2E0;
constexpr uint32_t kMakerBlockOffset = 0x400;
constexpr uint32_t kMakerBlockSize = 190;  // up to the suffix at block offset 189
constexpr uint32_t kMarkWindowFirst = 128;
constexpr uint32_t kMarkWindowLast = 639;  // last start offset searched for a mark

// The "$KT" maker information block.
struct MakerBlock {
    uint32_t offset = kMakerBlockOffset;  // of the "$"; searched from 128 on
    uint8_t length = 17;                  // <= 17 short form; 18..21 long; >= 22 long with suffix
    std::string model = "KV64";           // up to 16 characters; 1..8 at +4, 9..16 at +32, NUL-padded
    char versionLetter = 'A';             // +12
    uint8_t versionNumber = 1;            // +13
    uint8_t variant = 0;                  // +14, the board variant
    char suffix = 0;                      // +189 when not 0 (read with length >= 22)
};

// Raw text at an offset, without a NUL: a build mark such as "4x16".
struct Mark {
    uint32_t offset = 0;
    std::string text{};
};

// Raw bytes at an offset, written after everything else but the checksum.
struct Patch {
    uint32_t offset = 0;
    Bytes bytes{};
};

// NVIDIA's EEPROM BIOS Control Block: FFh 7Fh "NV", its version at +5 and
// the BIOS version at +10..+13 (+13 the most significant part).
struct ControlBlock {
    uint32_t offset = 0x600;
    uint8_t version = 1;
    uint8_t biosVersion[4] = {0x21, 0x20, 0x34, 0x04};  // +10..+13: prints as 4.34.20.21
};

// An NVIDIA TV data structure: byte 34h bit 7 set, its offset in the word at
// 36h and its length in 128-byte units at its second byte.
struct TvData {
    uint16_t offset = 0;
    uint8_t units = 0;
};

enum class Checksum {
    Valid,      // the last byte of the declared length makes the 8-bit sum 0
    Broken,     // the same byte makes the sum 1
    Untouched,  // nothing is adjusted
};

struct Image {
    uint32_t size = 0x10000;            // bytes in the image
    std::optional<uint8_t> lengthByte{};  // default: size / 512 rounded up, at most FFh
    uint16_t vendor = 0x1002;
    uint16_t device = 0x5159;
    bool pcir = true;                       // write the PCI data structure
    uint16_t pcirOffset = kPcirOffset;      // where it goes
    std::optional<uint16_t> pcirPointer{};  // word at 18h; default pcirOffset (or 0 without a structure)
    std::string partNumber = "113-50501-102";  // empty: no part-number text
    std::string partText{};                 // the whole text at the pointer; default partNumber
    bool partTextTerminated = true;         // false: no NUL after the text
    uint16_t infoHeaderOffset = kInfoHeaderOffset;  // word at 48h
    uint16_t partTextOffset = kPartTextOffset;      // word at header + 12h
    std::string signOn = "Kestrova VGA BIOS\r\n";  // at 82h; a NUL follows when shorter than 128
    std::optional<MakerBlock> maker{};
    std::vector<Mark> marks{};
    std::vector<Patch> patches{};
    // NVIDIA layouts: NUL-terminated texts (the "Version" text, an old-layout
    // sign-on message), the old-layout sign-on pointer (word at 90h), the
    // Control Block and the TV data structure.
    std::vector<Mark> texts{};
    std::optional<uint16_t> signOnPointer{};
    std::optional<ControlBlock> controlBlock{};
    std::optional<TvData> tvData{};
    uint8_t fill = 0xFF;  // every byte not otherwise written
    Checksum checksum = Checksum::Valid;

    uint32_t declaredLength() const { return uint32_t(effectiveLengthByte()) * 512; }
    uint8_t effectiveLengthByte() const {
        if (lengthByte) return *lengthByte;
        uint32_t units = (size + 511) / 512;
        return uint8_t(units > 0xFF ? 0xFF : units);
    }
};

namespace detail {

inline void put(Bytes& image, uint32_t offset, uint8_t value) {
    if (offset < image.size()) image[offset] = value;
}

inline void putWord(Bytes& image, uint32_t offset, uint16_t value) {
    put(image, offset, uint8_t(value));
    put(image, offset + 1, uint8_t(value >> 8));
}

inline void putDword(Bytes& image, uint32_t offset, uint32_t value) {
    putWord(image, offset, uint16_t(value));
    putWord(image, offset + 2, uint16_t(value >> 16));
}

inline void putText(Bytes& image, uint32_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) put(image, offset + uint32_t(i), uint8_t(text[i]));
}

// The 24-byte PCI data structure of a VGA-compatible x86 image, the last one.
inline void putPcir(Bytes& image, const Image& layout) {
    uint32_t at = layout.pcirOffset;
    putText(image, at, "PCIR");
    putWord(image, at + 4, layout.vendor);
    putWord(image, at + 6, layout.device);
    putWord(image, at + 8, 0);                   // no vital product data
    putWord(image, at + 10, 24);                 // structure length
    put(image, at + 12, 0);                      // structure revision
    put(image, at + 13, 0x00);                   // programming interface
    put(image, at + 14, 0x00);                   // sub-class: VGA-compatible
    put(image, at + 15, 0x03);                   // base class: display
    putWord(image, at + 16, layout.effectiveLengthByte());  // image length in 512-byte units
    putWord(image, at + 18, 1);                  // code revision
    put(image, at + 20, 0);                      // code type: x86
    put(image, at + 21, 0x80);                   // last image
    putWord(image, at + 22, 0);
}

inline void putMakerBlock(Bytes& image, const MakerBlock& block) {
    for (uint32_t i = 0; i < 40; ++i) put(image, block.offset + i, 0);
    putText(image, block.offset, "$KT");
    put(image, block.offset + 3, block.length);
    for (uint32_t i = 0; i < 16 && i < block.model.size(); ++i)
        put(image, block.offset + (i < 8 ? 4 + i : 32 + i - 8), uint8_t(block.model[i]));
    put(image, block.offset + 12, uint8_t(block.versionLetter));
    put(image, block.offset + 13, block.versionNumber);
    put(image, block.offset + 14, block.variant);
    if (block.suffix != 0) put(image, block.offset + 189, uint8_t(block.suffix));
}

// The sum a reader sees over the declared length, bytes past the end of a
// short image counting as the FFh an erased part or a filled buffer holds.
inline uint8_t declaredSum(const Bytes& image, uint32_t declaredLength) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < declaredLength; ++i) sum = uint8_t(sum + (i < image.size() ? image[i] : 0xFF));
    return sum;
}

}  // namespace detail

inline Bytes build(const Image& layout) {
    using namespace detail;
    Bytes image(layout.size, layout.fill);
    put(image, 0, 0x55);
    put(image, 1, 0xAA);
    put(image, 2, layout.effectiveLengthByte());

    std::string signOn = layout.signOn.substr(0, kSignOnSize);
    putText(image, kSignOnOffset, signOn);
    if (signOn.size() < kSignOnSize) put(image, kSignOnOffset + uint32_t(signOn.size()), 0);

    if (layout.pcir) putPcir(image, layout);
    putWord(image, 0x18, layout.pcirPointer.value_or(layout.pcir ? layout.pcirOffset : 0));

    putWord(image, 0x48, layout.infoHeaderOffset);
    putWord(image, uint32_t(layout.infoHeaderOffset) + 0x12, layout.partTextOffset);
    std::string text = layout.partText.empty() ? layout.partNumber : layout.partText;
    putText(image, layout.partTextOffset, text);
    if (layout.partTextTerminated) put(image, layout.partTextOffset + uint32_t(text.size()), 0);

    if (layout.maker) putMakerBlock(image, *layout.maker);
    for (const Mark& mark : layout.marks) putText(image, mark.offset, mark.text);
    for (const Mark& text : layout.texts) {
        putText(image, text.offset, text.text);
        put(image, text.offset + uint32_t(text.text.size()), 0);
    }
    if (layout.signOnPointer) putWord(image, 0x90, *layout.signOnPointer);
    if (layout.controlBlock) {
        const ControlBlock& block = *layout.controlBlock;
        for (uint32_t i = 0; i < 14; ++i) put(image, block.offset + i, 0);
        put(image, block.offset, 0xFF);
        put(image, block.offset + 1, 0x7F);
        putText(image, block.offset + 2, "NV");
        put(image, block.offset + 5, block.version);
        for (uint32_t i = 0; i < 4; ++i) put(image, block.offset + 10 + i, block.biosVersion[i]);
    }
    if (layout.tvData) {
        put(image, 0x34, uint8_t((0x34 < image.size() ? image[0x34] : 0) | 0x80));
        putWord(image, 0x36, layout.tvData->offset);
        put(image, uint32_t(layout.tvData->offset) + 1, layout.tvData->units);
    }
    for (const Patch& patch : layout.patches)
        for (size_t i = 0; i < patch.bytes.size(); ++i) put(image, patch.offset + uint32_t(i), patch.bytes[i]);

    uint32_t declared = layout.declaredLength();
    uint32_t last = (declared < image.size() ? declared : uint32_t(image.size()));
    if (layout.checksum != Checksum::Untouched && last > 3) {
        image[last - 1] = 0;
        uint8_t wanted = layout.checksum == Checksum::Valid ? 0 : 1;
        image[last - 1] = uint8_t(wanted - declaredSum(image, declared));
    }
    return image;
}

// One slot of a "$KT0" container. With an image and offset 0 the image goes
// at the next free 512-byte boundary; with an offset it goes there. Without
// an image the slot table holds `offset` alone: 0 is an empty slot, anything
// else a slot that points at whatever the file holds there (or past its end).
struct Slot {
    std::optional<Bytes> image{};
    uint32_t offset = 0;
};

constexpr int kContainerSlots = 8;
constexpr uint32_t kContainerHeaderSize = 36;  // "$KT0" and eight 32-bit offsets
constexpr uint32_t kContainerAlignment = 512;

inline Bytes buildContainer(const std::vector<Slot>& slots) {
    if (slots.size() > size_t(kContainerSlots)) throw std::invalid_argument("a container holds at most 8 images");
    Bytes file(kContainerHeaderSize, 0);
    detail::putText(file, 0, "$KT0");
    uint32_t next = kContainerAlignment;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        uint32_t at = slot.offset;
        if (slot.image) {
            if (at == 0) at = next;
            if (file.size() < at + slot.image->size()) file.resize(at + slot.image->size(), 0);
            for (size_t k = 0; k < slot.image->size(); ++k) file[at + k] = (*slot.image)[k];
            uint32_t end = at + uint32_t(slot.image->size());
            uint32_t aligned = (end + kContainerAlignment - 1) / kContainerAlignment * kContainerAlignment;
            if (aligned > next) next = aligned;
        }
        detail::putDword(file, 4 + 4 * uint32_t(i), at);
    }
    return file;
}

// The file offset the container puts slot `index` at (its table entry).
inline uint32_t slotOffset(const Bytes& container, int index) {
    uint32_t at = 4 + 4 * uint32_t(index);
    if (at + 4 > container.size()) return 0;
    return uint32_t(container[at]) | uint32_t(container[at + 1]) << 8 | uint32_t(container[at + 2]) << 16 |
           uint32_t(container[at + 3]) << 24;
}

}  // namespace biosimage
