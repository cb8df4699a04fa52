// --inspect on any file: a single image, a "$KT0" container with slot
// offsets anywhere (past the end of the file too), or neither. The
// description must be refused exactly for a file of neither kind, and
// otherwise be "name: value" lines of printable text, with the kind first,
// each image's fields once, and for a container all eight slots in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/inspect_command.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) fuzz::fail("the description does not end with a line end", text);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

size_t count(const std::vector<std::string>& lines, const std::string& start) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(start, 0) == 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* in = fmemopen(size == 0 ? nullptr : bytes.data(), size, "rb");
    if (in == nullptr && size != 0) fuzz::fail("fmemopen failed");
    if (in == nullptr) in = std::tmpfile();
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (out == nullptr) fuzz::fail("open_memstream failed");
    const bool described = describeBiosFile(in, out);
    std::fclose(in);
    std::fclose(out);
    const std::string description(text, length);
    std::free(text);

    const bool image = size >= 2 && data[0] == 0x55 && data[1] == 0xAA;
    const bool container = !image && size >= 4 && std::memcmp(data, "$KT0", 4) == 0;
    fuzz::check(described == (image || container), "refused a BIOS file or described a file of neither kind");
    if (!described) {
        fuzz::check(description.empty(), "a refused file was described", description);
        return 0;
    }
    const std::vector<std::string> lines = linesOf(description);
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        fuzz::check(line.find(": ") != std::string::npos && line.find(": ") > 0, "a line is not name: value", line);
        for (char c : line)
            fuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character in a line", line);
    }
    fuzz::check(!lines.empty() && lines[0] == (image ? "kind: image" : "kind: $KT0 container"),
                "the kind is not the first line", description);
    const size_t images = count(lines, "image length: ");
    fuzz::check(count(lines, "checksum: ") == images && count(lines, "board variant: ") == images &&
                    count(lines, "model name: ") == images,
                "an image without all of its fields", description);
    if (image) {
        fuzz::check(images == 1, "a single image described other than once", description);
        return 0;
    }
    fuzz::check(count(lines, "slot: ") == 8, "a container without its eight slots", description);
    size_t slot = 0;
    for (const std::string& line : lines)
        if (line.rfind("slot: ", 0) == 0)
            fuzz::check(line == "slot: " + std::to_string(slot++), "the slots out of order", description);
    return 0;
}
