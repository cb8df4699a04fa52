// machine.toml texts for the reader's tests: what the reader says of a text,
// and the first lines of a card to build bad files on.
#pragma once
#include <string>

#include "sim/machine_file.h"

namespace simtest {

// The reader's one-line report on `toml` (read as "m.toml"), or "no problem".
inline std::string problemWith(const std::string& toml) {
    try {
        sim::parseMachineText(toml, ".", "m.toml");
    } catch (const sim::MachineFileError& error) {
        return error.what();
    }
    return "no problem";
}

// A bad file and the report it must get.
struct BadFile {
    std::string toml;
    std::string message;
};

// Lines 1 to 4: an ATI card at 01:00.0 with nothing but its IDs.
const std::string kAtiCard = "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\n";

}  // namespace simtest
