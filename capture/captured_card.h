// What the capture found on one display function: the records the machine
// file is written from.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/display_functions.h"

struct CapturedPart {
    std::string name = "none";  // a catalogue name, "rom" or "none"
    std::optional<std::pair<uint8_t, uint8_t>> idOverride;
    std::optional<bool> protectedFlag;   // unset: the part's default
    std::vector<uint8_t> image;          // the part's contents in window order
    std::vector<std::string> comments;   // why the part is written as it is
};

struct AtiCapture {
    unsigned romType = 0;  // register E4h bits 20..23
    unsigned strap = 0;    // register E0h bits 16..19
    const char* wiring = "normal";
    CapturedPart part;
};

struct NvCapture {
    bool serial = false;     // register 101000h bit 30
    bool pfb = true;         // register 200h bit 20
    bool pinsStuck = false;  // the PROM pins did not switch on
    CapturedPart part;
};

struct CapturedCard {
    DisplayFunction function;
    std::optional<AtiCapture> ati;
    std::optional<NvCapture> nv;
    std::string imageFile;  // set by the writer for a card with a part
};
