// machine.toml of any bytes: read, checked and, when the reader takes it,
// built into a machine. Whatever cannot be used must be refused with one
// MachineFileError whose text is the one line "machine.toml:LINE: problem",
// LINE a line of the file (or the one just past its end).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace {

void checkMessage(const std::string& message, std::string_view text) {
    const std::string source = "machine.toml:";
    fuzz::check(message.compare(0, source.size(), source) == 0, "the report does not begin with the file", message);
    size_t digits = source.size();
    while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9') ++digits;
    fuzz::check(digits > source.size() && digits - source.size() <= 9, "the report has no line number", message);
    unsigned long line = std::strtoul(message.c_str() + source.size(), nullptr, 10);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    fuzz::check(line >= 1 && line <= lines + 1, "the report's line is not a line of the file", message);
    fuzz::check(message.compare(digits, 2, ": ") == 0 && message.size() > digits + 2,
                "the report has no problem after the line", message);
    // A NUL would cut the line where it is printed.
    fuzz::check(message.find_first_of(std::string("\n\r\0", 3)) == std::string::npos,
                "the report is more than one line", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    try {
        sim::MachineDescription description = sim::parseMachineText(text, fuzz::workFolder(), "machine.toml");
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = "";
        options.console = nowhere;
        sim::Machine machine(description, options);
    } catch (const sim::MachineFileError& error) {
        checkMessage(error.what(), text);
    } catch (const std::exception& error) {
        fuzz::fail("the machine file was refused by another exception than MachineFileError", error.what());
    }
    return 0;
}
