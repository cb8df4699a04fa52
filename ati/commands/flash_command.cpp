// The flash command, common part: the arguments, the adapter to flash and
// the kind of its ROM, which decides between the parallel and the serial
// procedure.
#include "ati/commands/flash_command.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/board_file.h"
#include "ati/adapter/setup_access.h"
#include "ati/commands/flash_bell.h"
#include "ati/commands/flash_parallel.h"
#include "ati/commands/flash_serial.h"

namespace {

constexpr uint16_t kNoFlashAdapter = 0xFFFF;

void printFormat(int mode) {
    static const char* const kFormats[] = {
        "Format : tarnvel -p <filename> [r]\n",
        "Format : tarnvel -pm <filename> [r]\n",
        "Format : tarnvel -pi <filename> [r]\n",
    };
    if (mode >= 0 && mode < 3) std::printf("%s", kFormats[mode]);
}

// The decimal value of an adapter number text; a number too large for an
// int is out of range whatever the table holds.
int adapterNumber(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// The adapter to flash, or -1 after the refusal was printed.
int chooseAdapter(const char* adapterText, const char* restartText) {
    if (runOptions.useBoardFile) {
        int adapter = selectBoardFromIni();
        std::printf("Adapter# = %d\n\n", adapter);
        return adapter;
    }
    if (adapterText != nullptr) {
        int adapter = adapterNumber(adapterText);
        if (adapter < 0 || adapter >= AdapterTable.count) {
            std::printf("Adapter %d not found.\n", adapter);
            ringBell(restartText);
            return -1;
        }
        return adapter;
    }
    uint16_t adapter = findFlashAdapter();
    if (adapter == kNoFlashAdapter) {
        std::printf("Adapter with flash ROM not found.\n");
        return -1;
    }
    return adapter;
}

}  // namespace

int flashCommand(const char* adapterText, const char* fileName, const char* restartText, int mode) {
    std::fflush(stdout);
    if (fileName == nullptr) {
        printFormat(mode);
        return 1;
    }
    if (adapterText != nullptr && !runOptions.useBoardFile &&
        !std::isdigit(static_cast<unsigned char>(adapterText[0]))) {
        printFormat(mode);
        return 1;
    }
    scanAdapters();
    int adapter = chooseAdapter(adapterText, restartText);
    if (adapter < 0) return 1;

    const Adapter& card = AdapterTable.entries[adapter];
    tracePrint("bn:%x dn:%x idx:%x anum:%d nasic:%d\n", card.bus, card.devfn, card.asicIndex, adapter,
               AdapterTable.count);

    if (probeRomKind(card.bus, card.devfn) == 0) {
        std::printf("Serial ROM\n");
        return flashSerialRom(adapter, fileName, mode);
    }
    std::printf("Parallel ROM\n");
    return flashParallelRom(adapter, fileName, restartText, mode);
}
