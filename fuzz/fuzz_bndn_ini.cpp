// BNDN.INI as a user may have typed it: any bytes. readIniValue must stay
// inside the caller's buffer and give only text the file holds;
// selectBoardFromIni must either name a card the file names (both keys
// present) or end the program with status 1 after its two texts.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "ati/adapter/board_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// The two cards of kTwoCards in the adapter table, as the flash command's
// scan leaves them.
void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz::resetProgram();
    const uint8_t none = 0xFF;
    fuzz::bootMachine(fuzz::kTwoCards, &none, 1);
    fuzz::loadConfig(fuzz::kAtiConfig);
    if (scanAdapters() != 2) fuzz::fail("the two cards were not found");
}

// True when a line (as the reader takes lines: up to a line end, at most
// 255 characters) begins with the key, in any case.
bool hasKeyLine(const std::string& text, const char* key) {
    size_t keyLength = std::strlen(key);
    size_t start = 0;
    while (start < text.size()) {
        if (strncasecmp(text.c_str() + start, key, keyLength) == 0) return true;
        size_t end = start;
        while (end < text.size() && end - start < 255 && text[end] != '\n') ++end;
        start = end < text.size() && text[end] == '\n' ? end + 1 : end;
    }
    return false;
}

void checkValue(const uint8_t* data, size_t size, const char* key, size_t valueSize) {
    // Exactly valueSize bytes, so that a write past them is caught.
    std::unique_ptr<char[]> value(new char[valueSize]);
    if (valueSize > 0) std::memset(value.get(), 'x', valueSize);
    bool found = readIniValue("BNDN.INI", key, value.get(), valueSize);
    if (valueSize == 0) return;
    size_t length = strnlen(value.get(), valueSize);
    fuzz::check(length < valueSize, "the value is not terminated inside the buffer");
    if (!found) {
        fuzz::check(length == 0, "no line for the key, yet a value was given");
        return;
    }
    fuzz::check(std::strchr(value.get(), '=') == nullptr, "the value holds an '='");
    fuzz::check(length == 0 || memmem(data, size, value.get(), length) != nullptr,
                "the value is not text of the file", value.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    fuzz::InWorkFolder inWorkFolder;
    fuzz::writeFile("BNDN.INI", data, size);
    for (const char* key : {"bn", "dn"})
        for (size_t valueSize : {size_t(0), size_t(1), size_t(5), size_t(256)}) checkValue(data, size, key, valueSize);

    fuzz::Console::instance().start();
    int chosen = -1, status = -1;
    try {
        chosen = selectBoardFromIni();
    } catch (const sim::ProgramExit& end) {
        status = end.status;
    }
    std::string console = fuzz::Console::instance().text();
    const std::string infoStart = "\"BNDN.INI\" File Info: BN[0x";
    fuzz::check(console.compare(0, infoStart.size(), infoStart) == 0, "the file info line is missing", console);
    size_t infoEnd = console.find("] \n");
    fuzz::check(infoEnd != std::string::npos && infoEnd + 3 <= console.size(), "the file info line is cut", console);
    std::string rest = console.substr(infoEnd + 3);
    if (status == -1) {
        fuzz::check(chosen >= 0 && chosen < AdapterTable.count, "the card chosen is not in the adapter table");
        fuzz::check(rest.empty(), "a card was chosen, but more was printed", console);
        std::string text(reinterpret_cast<const char*>(data), size);
        fuzz::check(hasKeyLine(text, "bn") && hasKeyLine(text, "dn"),
                    "a card was chosen by a file that does not name both fields", text);
    } else {
        fuzz::check(status == 1, "the end's status is not 1");
        fuzz::check(rest == "\n\nNo match found. Please check \"BNDN.INI\" file!\n", "the no-match text differs",
                    console);
    }
    return 0;
}
