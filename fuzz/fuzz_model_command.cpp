// "-v" on a card whose ROM holds any bytes (FFh past the input): the model
// command must print its model and version lines and the sign-on message,
// release the card and leave its ROM as it was.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/bios_image.h"
#include "ati/commands/read_commands.h"
#include "fuzz/fuzz_support.h"

namespace {

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InWorkFolder inWorkFolder;
    fuzz::resetProgram();
    sim::Machine& machine = fuzz::bootMachine(fuzz::kParallelCard, data, size);
    fuzz::loadConfig(fuzz::kAtiConfig);
    static std::vector<uint8_t> romBefore;
    romBefore.assign(fuzz::romOf(machine).begin(), fuzz::romOf(machine).end());

    fuzz::Console::instance().start();
    try {
        modelCommand();
    } catch (const sim::ProgramExit& end) {
        fuzz::fail("the model command ended the program", std::to_string(end.status));
    }
    std::string console = fuzz::Console::instance().text();

    fuzz::check(fuzz::romOf(machine) == romBefore, "the model command changed the card's ROM");
    fuzz::check(AccessContext.activeMode == kSetupRelease, "the card was left set up");
    // The lines come from the maker block when the ROM has one; the sign-on
    // message closes the output either way.
    bool block = findMakerBlock(romBefore.data(), 65536 + 256) != kNoMakerBlock;
    if (block)
        fuzz::check(startsWith(console, "\nVGA card Model name: "), "the maker block's model line is missing", console);
    else
        fuzz::check(startsWith(console, "VGA card Model name: ") || startsWith(console, "\nSign On Message: "),
                    "the output starts with neither a model line nor the sign-on message", console);
    fuzz::check(console.find("\nBIOS version: ") != std::string::npos || startsWith(console, "\nSign On Message: "),
                "a model line without a version line", console);
    fuzz::check(console.find("\nSign On Message: ") != std::string::npos, "the sign-on message is missing", console);
    return 0;
}
