// The machine's observable events as JSON Lines, in the order they happen:
// {"t_us":<virtual microseconds>,"event":"<name>",<fields>}. The lines are
// also kept in memory for in-process tests. Each line is flushed as written,
// so a trace survives however the run ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Opens the trace file; false (with errno set) when it cannot be written.
    bool open(const std::filesystem::path& file);
    // No events yet: the lines kept and the file's are dropped.
    void restart();

    // fields: the rest of the object, already JSON, e.g. "\"hz\":4004,\"ms\":10".
    void event(uint64_t nowNs, std::string_view name, std::string_view fields = {});
    const std::vector<std::string>& lines() const { return lines_; }

    static std::string jsonString(std::string_view text);
    static std::string jsonChar(uint8_t byte) { return jsonString(std::string(1, static_cast<char>(byte))); }

private:
    std::FILE* file_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace sim
