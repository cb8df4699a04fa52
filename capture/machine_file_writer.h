// The captured machine as a folder the simulator runs in: machine.toml in
// the simulator's format, one image file a card with a part, and a copy of
// the chip definitions (vevederu.cfg) the program read.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/captured_card.h"

// Names the image files ("card0.rom", ...) in the cards' order and returns
// machine.toml's text.
std::string machineFileText(std::vector<CapturedCard>& cards);

// Creates `folder` (which must not exist yet) and writes every file into it.
// Returns an empty string, or what went wrong.
std::string writeCaptureFolder(const std::filesystem::path& folder, std::vector<CapturedCard>& cards,
                               const std::optional<std::string>& chipDefinitions);
