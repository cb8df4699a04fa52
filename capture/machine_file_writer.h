// The captured machine as a folder the simulator runs in: machine.toml in
// the simulator's format, one image file a card with a part, and copies of
// the program's own files of the current folder (vevederu.cfg, BNDN.INI).
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "capture/captured_card.h"

// Names the image files ("card0.rom", ...) in the cards' order and returns
// machine.toml's text.
std::string machineFileText(std::vector<CapturedCard>& cards);

// A file copied as it stands: its name and contents.
using CopiedFile = std::pair<std::string, std::string>;

// Creates `folder` (which must not exist yet) and writes every file into it;
// on failure the folder is removed again. Returns an empty string, or what
// went wrong.
std::string writeCaptureFolder(const std::filesystem::path& folder, std::vector<CapturedCard>& cards,
                               const std::vector<CopiedFile>& copies);
