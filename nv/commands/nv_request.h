// The NVIDIA command line: which operations to run and the file names.
#pragma once
#include <string>

struct NvRequest {
    bool wantVersion = false;
    bool wantSave = false;
    bool wantChecksum = false;
    bool wantFlash = false;
    bool helpRequested = false;
    bool hasPendingName = false;
    std::string saveName;     // the text behind "-s"
    std::string flashName;    // the text behind "-p"
    std::string pendingName;  // the last plain argument
    // With both -s and -p (or -u): the plain argument right after each option.
    bool hasSaveNext = false, hasFlashNext = false;
    std::string saveNext, flashNext;
};

// Reads the arguments after the program name; sets runOptions.forcedFlash
// for "-u".
NvRequest parseNvCommandLine(int argc, char** argv);

// The file names the operations use. With one of -s and -p, the last plain
// argument if any, else the option's own text. With both, each option's own
// text, else the plain argument right after it, so the save cannot take the
// file that is about to be flashed.
std::string chosenSaveName(const NvRequest& request);
std::string chosenFlashName(const NvRequest& request);
