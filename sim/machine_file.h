// machine.toml: the PC the simulator builds, read and checked before anything
// runs. Every problem is one line "FILE:LINE: problem"; nothing is simulated
// from a half-read file.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "sim/pc/machine_description.h"

namespace sim {

// Reads and checks a machine file. Relative image paths are taken from the
// file's own folder. Throws MachineFileError.
MachineDescription loadMachineFile(const std::filesystem::path& file);

// The same from text; baseFolder stands for the file's folder and sourceName
// for its name in messages.
MachineDescription parseMachineText(std::string_view text, const std::filesystem::path& baseFolder,
                                    const std::string& sourceName = "machine.toml");

}  // namespace sim
