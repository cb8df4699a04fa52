#include "rescue/run_success.h"

#include <cctype>

namespace {

// tarnvel's switches, taken off the command line wherever they stand before
// the command word is read.
bool isSwitch(const std::string& word) {
    return word == "-ps" || word == "-nw" || word == "-d" || word == "-f";
}

enum class Command { Other, AdapterList, Flash };

Command commandOf(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (isSwitch(word)) continue;
        if (word.empty() || (word[0] != '-' && word[0] != '/')) return Command::Other;
        if (word.size() == 2) {
            char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
            if (letter == 'i') return Command::AdapterList;
            if (letter == 'p' || letter == 'u') return Command::Flash;
        }
        // The two-letter flash commands are taken in lower case only.
        if (word.size() == 3 && (word.substr(1) == "pm" || word.substr(1) == "pi")) return Command::Flash;
        return Command::Other;
    }
    return Command::Other;
}

}  // namespace

bool countsAsSuccess(const std::vector<std::string>& words, int status) {
    if (!words.empty() && words[0] == "capture") return status == 0;
    switch (commandOf(words)) {
        // The number of the active adapter (at most 32 adapters), or 9 when
        // none is active. 1 is also the status of "no ATI adapter": a flash
        // after it fails on its own. 81 is a serial flash that stayed busy.
        case Command::AdapterList: return status >= 0 && status < 32;
        case Command::Flash: return status == 0 || status == 2;  // 2: "Rom already programmed."
        case Command::Other: return status == 0;
    }
    return false;
}
