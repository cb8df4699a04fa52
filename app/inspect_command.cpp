// Each image is read as the flash command reads it, into a buffer of erased
// bytes: what lies past the end of the file reads as FFh, as it would from
// an erased part, and every field comes from the program's own functions on
// the same number of bytes the command or check in question uses.
#include "app/inspect_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ati/commands/read_commands.h"
#include "core/input_file.h"
#include "core/printable_text.h"
#include "hw/platform.h"
#include "image/bios_file.h"
#include "image/bios_image.h"
#include "nv/image/rom_image.h"

namespace {

constexpr uint16_t kNvidiaVendor = 0x10DE;
constexpr size_t kPcirPointer = 0x18;
constexpr size_t kPcirVendorId = 4;
constexpr size_t kPcirDeviceId = 6;
// The most of an image any reader here looks at: the ATI flash command's
// image buffer, which also holds the largest ROM size an NVIDIA header can
// declare and the window "-v" reads.
constexpr uint32_t kReadSize = kFlashImageSize;
constexpr uint32_t kModelWindow = 65536 + 256;  // what the ATI "-v" reads
static_assert(kReadSize >= kNvRomWindowSize && kReadSize >= kModelWindow);

// A text of the image on one line: the line ends a sign-on message carries
// are dropped, any other control character is already '.'.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = '.';
    return text;
}

// A text of the file that no function has made printable yet.
std::string shown(const char* raw) {
    std::string text = raw;
    makePrintable(text.data());
    return oneLine(text);
}

const char* headerCheckText(int check) {
    switch (check) {
    case 0: return "holds";
    case 1:
    case 2: return "not checked (no 55h AAh at the start)";
    case 3: return "not checked (length byte 0)";
    default: return "does not hold";
    }
}

void describeVariant(std::FILE* out, uint8_t variant) {
    if (variant == kUnknownVariant) std::fprintf(out, "board variant: FFh (unknown)\n");
    else std::fprintf(out, "board variant: %02Xh\n", variant);
}

// The fields both paths share: header, IDs and the ATI checks' part number.
void describeCommon(std::FILE* out, const uint8_t* image, uint32_t got, uint16_t vendor, uint16_t device) {
    const uint32_t declared = uint32_t(image[2]) * 512;
    std::fprintf(out, "image length: %u bytes (length byte %02Xh)\n", declared, image[2]);
    if (got < declared) std::fprintf(out, "file bytes: %u (the rest reads as FFh)\n", got);
    std::fprintf(out, "checksum: %s\n", headerCheckText(checkImage(image, kReadSize)));
    std::fprintf(out, "ROM check sum (fill unused with ffh): %04X\n", fillChecksum(image, kReadSize));
    const uint16_t pcir = imageWord(image, kReadSize, kPcirPointer);
    if (pcir == 0) {
        std::fprintf(out, "PCI data structure: none (pointer at 18h is 0)\n");
    } else {
        std::fprintf(out, "PCI data structure: %Xh%s\n", pcir,
                     textAt(image, kReadSize, pcir, "PCIR") ? "" : " (no \"PCIR\" signature there)");
        std::fprintf(out, "PCI vendor ID: %04Xh\n", vendor);
        std::fprintf(out, "PCI device ID: %04Xh\n", device);
    }
    // The flash command takes the part number from the image's declared length.
    char partNumber[kPartNumberSize] = {};
    if (findPartNumber(image, std::min(got, declared), partNumber)) {
        char family[kPartFamilySize];
        partFamily(partNumber, family);
        std::fprintf(out, "part number: %s\n", shown(partNumber).c_str());
        std::fprintf(out, "part family: %s\n", shown(family).c_str());
        std::fprintf(out, "part revision: %u\n", partRevision(partNumber));
    } else {
        std::fprintf(out, "part number: none\n");
    }
}

void describeAti(std::FILE* out, const uint8_t* image) {
    const ModelText text = modelTextOf(image, kModelWindow);
    std::fprintf(out, "model name: %s\n", text.modelName ? oneLine(*text.modelName).c_str() : "none");
    std::fprintf(out, "BIOS version: %s\n", text.version ? oneLine(*text.version).c_str() : "none");
    std::fprintf(out, "sign-on: %s\n", oneLine(text.signOn).c_str());
    describeVariant(out, boardVariantOf(image, kMatchWindowSize));
}

void describeNvidia(std::FILE* out, const uint8_t* image, uint32_t got) {
    const NvModelText text = nvModelTextOf(image);
    std::fprintf(out, "model name: %s\n", oneLine(text.modelName).c_str());
    std::fprintf(out, "BIOS version: %s\n", oneLine(text.version).c_str());
    std::fprintf(out, "sign-on: %s\n", oneLine(text.signOn).c_str());
    if (text.newLayout) std::fprintf(out, "NVIDIA source BIOS version: %s\n", oneLine(text.sourceVersion).c_str());
    else std::fprintf(out, "sign-on second text: %s\n", oneLine(text.secondText).c_str());
    // The flash command loads at most 64 KB of the file; the board-variant
    // check reads the maker block of those bytes alone.
    describeVariant(out, makerBlockVariant(image, std::min(got, kNvImageCapacity)));
    const uint32_t romSize = romSizeOf(image, kReadSize);
    if (romSize == 0) {
        std::fprintf(out, "ROM size: none (length byte 0)\n");
        return;
    }
    std::fprintf(out, "ROM size: %u bytes\n", romSize);
    uint32_t at = 0;
    if (!findControlBlock(image, romSize, at)) {
        std::fprintf(out, "Control Block: none\n");
    } else {
        const uint8_t* b = image + at;
        std::fprintf(out, "Control Block: %Xh\n", at);
        std::fprintf(out, "Control Block version: %u\n", b[kControlBlockVersion]);
        const uint8_t* v = b + kControlBlockBiosVersion;
        if (b[kControlBlockVersion] == 0) std::fprintf(out, "Control Block BIOS version: unavailable\n");
        else std::fprintf(out, "Control Block BIOS version: %X.%02X.%02X.%02X\n", v[3], v[2], v[1], v[0]);
    }
    std::fprintf(out, "CRC-32 over the ROM size (FFh past the end of the file): %08Xh\n", ~crc32(image, romSize));
}

// One image from `offset`: false when the file ends before it.
bool describeImage(std::FILE* in, std::FILE* out, uint32_t offset, std::vector<uint8_t>& image) {
    std::fill(image.begin(), image.end(), 0xFF);
    size_t got = 0;
    if (std::fseek(in, long(offset), SEEK_SET) == 0) got = std::fread(image.data(), 1, image.size(), in);
    if (got == 0) {
        std::fprintf(out, "image: none (past the end of the file)\n");
        return false;
    }
    const uint16_t pcir = imageWord(image.data(), kReadSize, kPcirPointer);
    const uint16_t vendor = imageWord(image.data(), kReadSize, size_t(pcir) + kPcirVendorId);
    const uint16_t device = imageWord(image.data(), kReadSize, size_t(pcir) + kPcirDeviceId);
    describeCommon(out, image.data(), uint32_t(got), vendor, device);
    if (pcir != 0 && vendor == kNvidiaVendor) describeNvidia(out, image.data(), uint32_t(got));
    else describeAti(out, image.data());
    return true;
}

}  // namespace

bool describeBiosFile(std::FILE* in, std::FILE* out) {
    uint8_t header[kBiosFileHeaderSize] = {};
    std::rewind(in);
    const size_t read = std::fread(header, 1, sizeof header, in);
    const BiosFileKind kind = biosFileKind(header, read);
    if (kind == BiosFileKind::Neither) return false;
    std::vector<uint8_t> image(kReadSize);
    if (kind == BiosFileKind::Image) {
        std::fprintf(out, "kind: image\n");
        describeImage(in, out, 0, image);
        return true;
    }
    std::fprintf(out, "kind: $KT0 container\n");
    for (int slot = 0; slot < kContainerSlots; ++slot) {
        const uint32_t offset = containerSlotOffset(header, slot);
        std::fprintf(out, "\nslot: %d\n", slot);
        if (offset == 0) {
            std::fprintf(out, "offset: 0 (empty)\n");
            continue;
        }
        std::fprintf(out, "offset: %Xh\n", offset);
        describeImage(in, out, offset, image);
    }
    return true;
}

int inspectBiosFile(const char* programName, const char* path) {
    // Opened as the flash command opens it: a regular file, or a pipe read
    // whole; never a device or a folder, which could block or never end.
    struct stat status;
    if (stat(path, &status) != 0) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", programName, path, std::strerror(errno));
        return 1;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a regular file or a pipe\n", programName, path);
        return 1;
    }
    errno = 0;
    std::FILE* in = openBiosFile(path);
    if (in == nullptr) {
        std::fprintf(stderr, "%s: %s: cannot read%s%s\n", programName, path, errno != 0 ? ": " : "",
                     errno != 0 ? std::strerror(errno) : "");
        return 1;
    }
    // Collected first: a read error part way must not leave half a description.
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    const bool known = out != nullptr && describeBiosFile(in, out);
    const bool readFailed = std::ferror(in) != 0;
    const int readError = errno;
    std::fclose(in);
    if (out != nullptr) std::fclose(out);
    int result = 0;
    if (out == nullptr) {
        std::fprintf(stderr, "%s: %s: out of memory\n", programName, path);
        result = 1;
    } else if (readFailed) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", programName, path, std::strerror(readError));
        result = 1;
    } else if (!known) {
        std::fprintf(stderr, "%s: %s: neither a BIOS image (55h AAh) nor a $KT0 container\n", programName, path);
        result = 1;
    } else {
        std::fprintf(stdout, "file: %s\n", path);
        std::fwrite(text, 1, length, stdout);
        if (std::fflush(stdout) != 0) result = 1;
    }
    std::free(text);
    return result;
}
