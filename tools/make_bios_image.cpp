// make-bios-image: writes a VGA BIOS image or a "$KT0" container file, for
// the examples and for anyone who needs a test image by hand.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bios_image_builder.h"

namespace {

const char kHelp[] =
    "Usage: make-bios-image [IMAGE OPTIONS] --out FILE\n"
    "       make-bios-image --container SLOT... --out FILE\n"
    "\n"
    "Writes a VGA BIOS image (55h AAh, length byte, PCI data structure, the chip\n"
    "maker's information header with the BIOS part number, sign-on message and a\n"
    "checksum byte that makes the 8-bit sum of the declared length 0), or a \"$KT0\"\n"
    "container of up to 8 images.\n"
    "\n"
    "Every option takes its value as the next word or after \"=\" (--size=128).\n"
    "HEX values are hexadecimal with or without 0x. N values are decimal, or\n"
    "hexadecimal with 0x. Bytes outside the image are dropped, so an offset may\n"
    "point past its end on purpose.\n"
    "\n"
    "Image:\n"
    "  --size KB            image size in kilobytes (default 64)\n"
    "  --bytes N            image size in bytes (instead of --size)\n"
    "  --length HEX         length byte at 02h (default: size / 512 rounded up, at most FF)\n"
    "  --fill HEX           byte for every position not otherwise written (default FF)\n"
    "  --bad-checksum       make the 8-bit sum of the declared length 1 instead of 0\n"
    "  --no-checksum        leave the last byte of the declared length as written\n"
    "PCI data structure:\n"
    "  --device HEX         PCI device ID (default 5159)\n"
    "  --vendor HEX         PCI vendor ID (default 1002)\n"
    "  --pcir-offset N      where the \"PCIR\" structure goes (default 0x2A0)\n"
    "  --pcir-pointer N     word at 18h (default: the structure's offset)\n"
    "  --no-pcir            no structure (and pointer 0 unless --pcir-pointer)\n"
    "BIOS part number:\n"
    "  --part TEXT          part number, e.g. 113-50501-102 (default); \"\" for none\n"
    "  --part-text TEXT     whole text at the part-number pointer (default: the part number)\n"
    "  --unterminated       no NUL after the part-number text\n"
    "  --header-offset N    chip maker's information header, word at 48h (default 0x2C0)\n"
    "  --part-offset N      the text, word at header + 12h (default 0x2E0)\n"
    "Maker information block (\"$KT\"; any of these options adds one):\n"
    "  --maker-offset N     offset of the \"$\" (default 0x400; searched from 128 on)\n"
    "  --maker-length N     length byte: up to 17 short form, 18..21 long form,\n"
    "                       22 or more long form with suffix (default 17)\n"
    "  --model TEXT         model name, up to 16 characters (default KV64)\n"
    "  --version LN         version letter and decimal number, e.g. B12 (default A1)\n"
    "  --variant HEX        board-variant byte (default 0)\n"
    "  --suffix C           version suffix character at block offset 189\n"
    "Other contents:\n"
    "  --sign-on TEXT       sign-on message at 82h (default \"Kestrova VGA BIOS\" CR LF)\n"
    "  --mark N:TEXT        build mark TEXT at offset N, e.g. 0x110:4x16 (repeatable)\n"
    "  --byte N:HEX         one byte at offset N, e.g. 0x56:39 (repeatable)\n"
    "NVIDIA layout (use with --vendor 10DE):\n"
    "  --text N:TEXT        TEXT and a NUL at offset N, e.g. 0x300:\"Version 4.34.20.21.00\"\n"
    "                       or an old-layout sign-on message (repeatable)\n"
    "  --sign-on-pointer N  word at 90h: the old-layout sign-on message\n"
    "  --control-block N:V:A.B.C.D  Control Block at offset N, version V, BIOS\n"
    "                       version A.B.C.D in hexadecimal (e.g. 0x600:1:04.34.20.21)\n"
    "  --tv N:UNITS         TV data structure at offset N, UNITS * 128 bytes long\n"
    "                       (sets bit 7 of byte 34h and the word at 36h)\n"
    "\n"
    "Container:\n"
    "  --container SLOT...  one SLOT per table entry, in order, at most 8: an image\n"
    "                       file, \"empty\" for an empty slot, or @N for an entry that\n"
    "                       points at offset N with no image of its own\n"
    "\n"
    "  --out FILE           the file to write (required)\n"
    "  --help               this text\n"
    "  --version            alone: the program's version\n"
    "\n"
    "Examples:\n"
    "  make-bios-image --device 5159 --part 113-A12345-101 --size 64 --out card0.rom\n"
    "  make-bios-image --device 5157 --mark 0x110:qd867 --out qd867.rom\n"
    "  make-bios-image --container a.rom empty b.rom --out multi.rom\n";

// Does not return, so code after a failed check may rely on the condition, as splitAt does with
// the colon it found. The exit status is 2.
[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "make-bios-image: %s (see --help)\n", problem.c_str());
    std::exit(2);
}

// The whole text must be one number from 0 to limit inclusive. The limit is what makes the
// narrowing casts in the callers lossless.
unsigned long parseNumber(const std::string& text, int base, const char* what, unsigned long limit) {
    if (text.empty()) fail(std::string("empty ") + what);
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like a range error.
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, base);
    // strtoul stops at the first character it cannot use, so "12x" is caught by the end test. It
    // also accepts a minus sign and wraps the result around, hence the look at the first
    // character.
    if (errno != 0 || *end != '\0' || text[0] == '-' || value > limit) fail(std::string("bad ") + what + " '" + text + "'");
    return value;
}

// Base 16 takes the digits with or without 0x: "39" and "0x39" both give 57.
unsigned long hexValue(const std::string& text, const char* what, unsigned long limit) {
    return parseNumber(text, 16, what, limit);
}

// Base 0 lets the prefix choose the base, so "0x110" gives 272 and "110" gives 110.
unsigned long offsetValue(const std::string& text, const char* what) {
    return parseNumber(text, 0, what, 0xFFFFFFFFul);
}

// "N:REST" as an offset and the rest.
std::pair<uint32_t, std::string> splitAt(const std::string& text, const char* what) {
    // Only the first colon separates, so the rest may hold colons of its own; --control-block
    // relies on this to split twice. "0x110:4x16" gives 272 and "4x16". The rest may be empty, the
    // number may not.
    size_t colon = text.find(':');
    if (colon == std::string::npos) fail(std::string(what) + " needs N:VALUE, got '" + text + "'");
    return {uint32_t(offsetValue(text.substr(0, colon), what)), text.substr(colon + 1)};
}

// Takes the bytes as they are, without checking that they form an image, so malformed files can go
// into a container too.
biosimage::Bytes readImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read '" + path + "'");
    return biosimage::Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeOut(const std::string& path, const biosimage::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the test after it sees a failure of the last write as well as
    // one of opening or writing.
    out.close();
    if (!out) fail("cannot write '" + path + "'");
}

// A file really named "empty" has to be given with a path, such as ./empty. "@0" gives the same
// slot as "empty". A file gets offset 0, which asks buildContainer for the next free 512-byte
// boundary: the first image goes to 512, and if it is 1000 bytes long it ends at 1512 and the next
// goes to 1536.
biosimage::Slot parseSlot(const std::string& word) {
    if (word == "empty") return {};
    if (word[0] == '@') return {std::nullopt, uint32_t(offsetValue(word.substr(1), "slot offset"))};
    return {readImageFile(word), 0};
}

// Every option is a long one ("-h" aside); getopt_long gives --opt VALUE and
// --opt=VALUE alike. --version is the maker block's version, and the
// program's own when it stands alone on the command line.
const option kOptions[] = {
    {"help", no_argument, nullptr, 0},
    {"container", no_argument, nullptr, 0},
    {"out", required_argument, nullptr, 0},
    {"size", required_argument, nullptr, 0},
    {"bytes", required_argument, nullptr, 0},
    {"length", required_argument, nullptr, 0},
    {"fill", required_argument, nullptr, 0},
    {"bad-checksum", no_argument, nullptr, 0},
    {"no-checksum", no_argument, nullptr, 0},
    {"device", required_argument, nullptr, 0},
    {"vendor", required_argument, nullptr, 0},
    {"pcir-offset", required_argument, nullptr, 0},
    {"pcir-pointer", required_argument, nullptr, 0},
    {"no-pcir", no_argument, nullptr, 0},
    {"part", required_argument, nullptr, 0},
    {"part-text", required_argument, nullptr, 0},
    {"unterminated", no_argument, nullptr, 0},
    {"header-offset", required_argument, nullptr, 0},
    {"part-offset", required_argument, nullptr, 0},
    {"maker-offset", required_argument, nullptr, 0},
    {"maker-length", required_argument, nullptr, 0},
    {"model", required_argument, nullptr, 0},
    {"version", optional_argument, nullptr, 0},
    {"variant", required_argument, nullptr, 0},
    {"suffix", required_argument, nullptr, 0},
    {"sign-on", required_argument, nullptr, 0},
    {"mark", required_argument, nullptr, 0},
    {"byte", required_argument, nullptr, 0},
    {"text", required_argument, nullptr, 0},
    {"sign-on-pointer", required_argument, nullptr, 0},
    {"control-block", required_argument, nullptr, 0},
    {"tv", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void tryHelp() {
    std::fprintf(stderr, "Try 'make-bios-image --help' for more information.\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("make-bios-image %s\n", TARNVEL_VERSION);
        return 0;
    }
    biosimage::Image image;
    biosimage::MakerBlock maker;
    bool wantMaker = false;
    bool containerMode = false;
    std::vector<biosimage::Slot> slots;
    std::string out;

    // getopt_long's messages begin with argv[0]: the program's name, not its path.
    std::vector<char*> words(argv, argv + argc);
    std::string name = "make-bios-image";
    words[0] = name.data();
    for (int code, index = -1; (code = getopt_long(argc, words.data(), "+h", kOptions, &index)) != -1; index = -1) {
        if (code == '?') tryHelp();
        const std::string option = code == 'h' ? std::string("-h") : std::string("--") + kOptions[index].name;
        auto value = [&]() -> std::string {
            if (optarg != nullptr) return optarg;
            // --version's value may also stand in the next word.
            if (optind < argc && std::strncmp(argv[optind], "--", 2) != 0) return argv[optind++];
            fail(option + " needs a value");
        };
        if (option == "--help" || option == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (option == "--container") {
            containerMode = true;
            while (optind < argc && std::strncmp(argv[optind], "--", 2) != 0) slots.push_back(parseSlot(argv[optind++]));
            if (slots.size() > size_t(biosimage::kContainerSlots)) fail("a container holds at most 8 slots");
        } else if (option == "--out") {
            out = value();
        } else if (option == "--size") {
            image.size = uint32_t(parseNumber(value(), 10, "size", 4096) * 1024);
        } else if (option == "--bytes") {
            image.size = uint32_t(offsetValue(value(), "byte count"));
        } else if (option == "--length") {
            image.lengthByte = uint8_t(hexValue(value(), "length byte", 0xFF));
        } else if (option == "--fill") {
            image.fill = uint8_t(hexValue(value(), "fill byte", 0xFF));
        } else if (option == "--bad-checksum") {
            image.checksum = biosimage::Checksum::Broken;
        } else if (option == "--no-checksum") {
            image.checksum = biosimage::Checksum::Untouched;
        } else if (option == "--device") {
            image.device = uint16_t(hexValue(value(), "device ID", 0xFFFF));
        } else if (option == "--vendor") {
            image.vendor = uint16_t(hexValue(value(), "vendor ID", 0xFFFF));
        } else if (option == "--pcir-offset") {
            image.pcirOffset = uint16_t(parseNumber(value(), 0, "PCIR offset", 0xFFFF));
        } else if (option == "--pcir-pointer") {
            image.pcirPointer = uint16_t(parseNumber(value(), 0, "PCIR pointer", 0xFFFF));
        } else if (option == "--no-pcir") {
            image.pcir = false;
        } else if (option == "--part") {
            image.partNumber = value();
        } else if (option == "--part-text") {
            image.partText = value();
        } else if (option == "--unterminated") {
            image.partTextTerminated = false;
        } else if (option == "--header-offset") {
            image.infoHeaderOffset = uint16_t(parseNumber(value(), 0, "header offset", 0xFFFF));
        } else if (option == "--part-offset") {
            image.partTextOffset = uint16_t(parseNumber(value(), 0, "part-number offset", 0xFFFF));
        } else if (option == "--maker-offset") {
            maker.offset = uint32_t(offsetValue(value(), "maker block offset"));
            wantMaker = true;
        } else if (option == "--maker-length") {
            maker.length = uint8_t(parseNumber(value(), 0, "maker block length", 0xFF));
            wantMaker = true;
        } else if (option == "--model") {
            maker.model = value();
            if (maker.model.size() > 16) fail("a model name has at most 16 characters");
            wantMaker = true;
        } else if (option == "--version") {
            const std::string& text = value();
            if (text.size() < 2) fail("a version is a letter and a number, e.g. B12");
            maker.versionLetter = text[0];
            maker.versionNumber = uint8_t(parseNumber(text.substr(1), 10, "version number", 0xFF));
            wantMaker = true;
        } else if (option == "--variant") {
            maker.variant = uint8_t(hexValue(value(), "variant", 0xFF));
            wantMaker = true;
        } else if (option == "--suffix") {
            const std::string& text = value();
            if (text.size() != 1) fail("a suffix is one character");
            maker.suffix = text[0];
            wantMaker = true;
        } else if (option == "--sign-on") {
            image.signOn = value();
        } else if (option == "--mark") {
            auto [offset, text] = splitAt(value(), "mark");
            image.marks.push_back({offset, text});
        } else if (option == "--byte") {
            auto [offset, text] = splitAt(value(), "byte");
            image.patches.push_back({offset, {uint8_t(hexValue(text, "byte value", 0xFF))}});
        } else if (option == "--text") {
            auto [offset, text] = splitAt(value(), "text");
            image.texts.push_back({offset, text});
        } else if (option == "--sign-on-pointer") {
            image.signOnPointer = uint16_t(parseNumber(value(), 0, "sign-on pointer", 0xFFFF));
        } else if (option == "--control-block") {
            auto [offset, rest] = splitAt(value(), "control block");
            auto [version, dotted] = splitAt(rest, "control block");
            biosimage::ControlBlock block;
            block.offset = offset;
            if (version > 0xFF) fail("bad control block version");
            block.version = uint8_t(version);
            size_t start = 0;
            for (int part = 3; part >= 0; --part) {
                size_t dot = part == 0 ? dotted.size() : dotted.find('.', start);
                if (dot == std::string::npos) fail("a BIOS version is A.B.C.D, got '" + dotted + "'");
                block.biosVersion[part] = uint8_t(hexValue(dotted.substr(start, dot - start), "BIOS version part", 0xFF));
                start = dot + 1;
            }
            image.controlBlock = block;
        } else if (option == "--tv") {
            auto [offset, units] = splitAt(value(), "TV data");
            if (offset > 0xFFFF) fail("a TV data structure lies below 64 KB");
            image.tvData = biosimage::TvData{uint16_t(offset), uint8_t(parseNumber(units, 0, "TV units", 0xFF))};
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "make-bios-image: unexpected argument '%s'\n", argv[optind]);
        tryHelp();
    }

    if (out.empty()) fail("--out FILE is required");
    if (wantMaker) image.maker = maker;
    writeOut(out, containerMode ? biosimage::buildContainer(slots) : biosimage::build(image));
    return 0;
}
