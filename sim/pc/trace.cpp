/*
 * Builds each event as one JSON line, keeps it in memory and, when a file is open, writes it there
 * too. Names are escaped here, but extra fields go in exactly as given, so callers quote their own
 * text with jsonString or jsonChar.
 */
#include "sim/pc/trace.h"

#include <unistd.h>

#include "sim/flash/clock.h"

namespace sim {

Trace::~Trace() {
    if (file_) std::fclose(file_);
}

bool Trace::open(const std::filesystem::path& file) {
    file_ = std::fopen(file.string().c_str(), "w");
    return file_ != nullptr;
}

void Trace::restart() {
    lines_.clear();
    if (file_) {
        std::fflush(file_);
        // ftruncate works beneath stdio: buffered text must go out first or it could reappear
        // after the cut, and without the rewind the next line would land at the old offset.
        if (ftruncate(fileno(file_), 0) != 0) std::perror("tarnvel-sim: trace file");
        std::rewind(file_);
    }
}

void Trace::event(uint64_t nowNs, std::string_view name, std::string_view fields) {
    std::string line = "{\"t_us\":" + std::to_string(nowNs / kUs) + ",\"event\":" + jsonString(name);
    if (!fields.empty()) line += "," + std::string(fields);
    line += "}";
    if (file_) {
        std::fprintf(file_, "%s\n", line.c_str());
        std::fflush(file_);
    }
    lines_.push_back(std::move(line));
}

// Bytes above 7Fh stand for themselves as Latin-1 code points.
std::string Trace::jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace sim
