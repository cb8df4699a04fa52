// Any bytes as the NVIDIA card's ROM: the size rule, -v (model, version and
// sign-on texts), -c, the save and the Control Block with its CRC-32 must
// give what the bytes call for, stay inside the ROM, leave it unchanged and
// switch the PROM pins off again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_nv_support.h"
#include "nv/eeprom/eeprom_access.h"

namespace {

using fuzz::check;
using fuzz::partByte;

// The size rule, from the bytes: a TV data structure at or past the length
// the header gives (right at its end too) takes the ROM to its own end.
uint32_t expectedSize(const std::vector<uint8_t>& rom) {
    uint32_t size = uint32_t(rom[2]) * 512;
    if (size != 0 && (rom[0x34] & 0x80)) {
        uint32_t t = rom[0x36] | uint32_t(rom[0x37]) << 8;
        if (t >= size) size = t + uint32_t(partByte(rom, t + 1)) * 128;
    }
    return size;
}

// CRC-32 as the bitwise definition gives it: its eight steps a byte worked
// out once for each byte value, and for eight bytes at once (the register
// after a byte and k zero bytes). It reads only the target's own copy of the
// window: not instrumented, so that the check costs less than what it checks.
__attribute__((no_sanitize("address", "undefined"))) uint32_t bitwiseCrc(const uint8_t* rom, uint32_t size) {
    struct Steps {
        uint32_t after[8][256];
    };
    static const Steps steps = [] {
        Steps s{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t crc = n;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
            s.after[0][n] = crc;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t n = 0; n < 256; ++n)
                s.after[k][n] = (s.after[k - 1][n] >> 8) ^ s.after[0][s.after[k - 1][n] & 0xFF];
        return s;
    }();
    const auto& t = steps.after;
    uint32_t crc = 0xFFFFFFFF, i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, rom + i, 8);
        eight ^= crc;
        crc = t[7][eight & 0xFF] ^ t[6][(eight >> 8) & 0xFF] ^ t[5][(eight >> 16) & 0xFF] ^
              t[4][(eight >> 24) & 0xFF] ^ t[3][(eight >> 32) & 0xFF] ^ t[2][(eight >> 40) & 0xFF] ^
              t[1][(eight >> 48) & 0xFF] ^ t[0][eight >> 56];
    }
    for (; i < size; ++i) crc = (crc >> 8) ^ t[0][(crc ^ rom[i]) & 0xFF];
    return ~crc;
}

// The pattern must take exactly one unsigned value; text beyond 127 characters is cut.
std::string format(const char* pattern, unsigned a) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InWorkFolder inWorkFolder;
    sim::Machine& machine = fuzz::bootNvMachine(data, size);
    sim::NvChip& chip = fuzz::nvChipOf(machine);
    static std::vector<uint8_t> rom;
    rom.assign(chip.part()->contents().begin(), chip.part()->contents().end());
    const uint32_t romSize = expectedSize(rom);
    const uint32_t declared = uint32_t(rom[2]) * 512;
    const uint8_t* window = fuzz::windowBytes(rom, std::max({romSize, declared, 65536u}));
    auto& console = fuzz::Console::instance();

    check(enablePromPins(), "the PROM pins did not switch on");
    uint32_t sized = 0;
    console.start();
    const bool sizeOk = readRomSize(sized);
    disablePromPins();
    check(sizeOk == (romSize != 0), "the size rule failed where it should not, or the reverse");
    check(!sizeOk || sized == romSize, "the size rule gave another size", format("%u", sized));
    if (!sizeOk) {
        const std::string said = console.text();
        check(said == "Error: found zero ROM size.\n", "the zero size text", said);
    }

    console.start();
    check(showModelAndVersion(), "-v failed on a card whose pins switch");
    std::string out = console.text();
    check(startsWith(out, "\nVGA card Model name: "), "-v does not start with the model line", out);
    check(out.find("\nBIOS version: ") != std::string::npos, "-v has no version line", out);
    check(out.find("\nSign On Message: ") != std::string::npos, "-v has no sign-on line", out);
    check(!out.empty() && out.back() == '\n', "-v does not end its last line", out);
    for (unsigned char c : out)
        check((c >= 0x20 && (c < 0x7F || c > 0x9F)) || c == '\n' || c == '\r' || c == '\t',
              "-v printed a control character", out);

    console.start();
    check(showChecksum(), "-c failed");
    // The sum of the declared bytes read eight at a time, and the fill.
    uint32_t sum = declared < 65536 ? 0xFFu * (65536 - declared) : 0, i = 0;
    for (; i + 8 <= declared; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, window + i, 8);
        for (int k = 0; k < 8; ++k) sum += uint32_t(eight >> (8 * k)) & 0xFF;
    }
    for (; i < declared; ++i) sum += window[i];
    out = console.text();
    check(out == format("\nROM Check Sum (fill unused with ffh) = %04X\n", sum & 0xFFFF), "-c printed another sum", out);

    // Type 3 (SST 29EE010): what a save after identification would use.
    FILE* file = fuzz::scratchFile();
    console.start();
    const bool saved = saveRom(3, file);
    out = console.text();
    check(saved == (romSize != 0), "the save failed where it should not, or the reverse", out);
    if (saved) {
        check(out == format("ROM size = %u bytes\n", romSize), "the save's size line", out);
        check(std::ftell(file) == long(romSize), "the save wrote another length");
        static std::vector<uint8_t> back;
        back.resize(romSize);
        std::rewind(file);
        check(std::fread(back.data(), 1, romSize, file) == romSize, "the saved file cannot be read back");
        check(std::memcmp(back.data(), window, romSize) == 0, "the save wrote other bytes");
    }
    std::fclose(file);

    console.start();
    const bool version = showVersionAndCrc(3);
    out = console.text();
    if (romSize == 0) {
        check(!version, "a ROM without size gave a version");
    } else {
        static const uint8_t kSignature[] = {0xFF, 0x7F, 0x4E, 0x56};
        const void* found = memmem(window, romSize, kSignature, sizeof kSignature);
        const size_t block = found ? size_t(static_cast<const uint8_t*>(found) - window) : std::string::npos;
        const bool fits = block != std::string::npos && block + 14 <= romSize;
        check(version == fits, "the Control Block was found where it does not fit, or missed", out);
        if (fits) {
            const std::string crc = format("EEPROM BIOS ~CRC32  is : %08Xh\n", bitwiseCrc(window, romSize));
            check(out.size() > crc.size() && out.compare(out.size() - crc.size(), crc.size(), crc) == 0,
                  "the CRC line is not the CRC-32 of the ROM", out);
        }
    }

    check(chip.part()->contents() == rom, "reading changed the ROM");
    check(!chip.promPinsEnabled(), "the PROM pins were left on");
    return 0;
}
