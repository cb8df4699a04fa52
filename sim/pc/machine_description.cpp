#include "sim/pc/machine_description.h"

#include <cstdio>

namespace sim {

void failMachineFile(const std::string& source, unsigned line, const std::string& problem) {
    // The problem may quote the file (a key, a value, what the TOML reader
    // saw), and the file may hold line ends and other control characters
    // there: shown escaped, the report stays one line.
    std::string oneLine;
    for (unsigned char c : problem) {
        if (c == '\n') oneLine += "\\n";
        else if (c == '\r') oneLine += "\\r";
        else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            oneLine += escaped;
        } else oneLine += static_cast<char>(c);
    }
    throw MachineFileError(source + ":" + std::to_string(line) + ": " + oneLine);
}

std::string PciLocation::text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X:%02X.%X", bus, device, function);
    return buffer;
}

}  // namespace sim
