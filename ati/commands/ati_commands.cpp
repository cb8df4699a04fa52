#include "ati/commands/ati_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "ati/commands/report_result.h"
#include "core/input_file.h"
#include "core/run_options.h"
#include "ati/commands/list_adapters.h"
#include "ati/config/ati_config.h"
#include "ati/commands/flash_command.h"
#include "ati/commands/read_commands.h"
#include "hw/platform.h"

namespace {

constexpr int kFlashAttempts = 5;

void printIdentifierList() {
    std::printf("Description                      Error ID\n");
    std::printf("-------------------------------  --------\n");
    std::printf("Flash programming                0FL01   \n");
    std::printf("Flash lock check                 0FL02   \n");
    std::printf("Flash checksum                   0FL03   \n");
}

// The argument at position n (1-based, after switch removal), or absent.
const char* argument(int argc, char** argv, int n) { return n < argc ? argv[n] : nullptr; }

// "u" asks first; anything but y ends the program at once with status 0.
void confirmForcedFlash() {
    std::printf("WARNING !!! Are you sure to force flashing?(y/n) ");
    std::fflush(stdout);
    int key = platform::readKey();
    std::printf("%c\n", key);
    if (std::tolower(key) != 'y') {
        std::fflush(stdout);
        platform::exitProgram(0);
    }
    std::printf("\n");
    runOptions.forcedFlash = true;
}

// Access set-up can fail for a moment on a busy card; "-p" tries again.
int flashWithRetries(int argc, char** argv) {
    int result = 3;
    for (int attempt = 0; attempt < kFlashAttempts; ++attempt) {
        result = flashCommand("0", argument(argc, argv, 2), argument(argc, argv, 3), 0);
        if (result != 3) return result;  // no result reporting
    }
    return reportResult(result, "0FL01");
}

// "-pm" and "-pi": one attempt; "already programmed" bypasses the reporting.
int flashOnce(const char* adapterText, const char* fileName, const char* restartText, int mode) {
    int result = flashCommand(adapterText, fileName, restartText, mode);
    if (result == 2) return 2;
    return reportResult(result, "0FL01");
}

int dispatch(int argc, char** argv) {
    const char* word = argument(argc, argv, 1);
    if (word == nullptr || (word[0] != '-' && word[0] != '/')) {
        printUsage();
        return 1;
    }
    size_t length = std::strlen(word);
    if (length >= 4) {
        printUsage();
        return 0;
    }
    if (length == 3) {
        if (std::strcmp(word + 1, "pm") == 0)
            return flashOnce(argument(argc, argv, 2), argument(argc, argv, 3), argument(argc, argv, 4), 1);
        if (std::strcmp(word + 1, "pi") == 0)
            return flashOnce("0", argument(argc, argv, 2), argument(argc, argv, 3), 2);
        printUsage();
        return 1;
    }
    switch (length == 2 ? std::tolower(static_cast<unsigned char>(word[1])) : 0) {
    case 'u':
        keepKeysOffBiosFile(argument(argc, argv, 2));
        confirmForcedFlash();
        return flashWithRetries(argc, argv);
    case 'p':
        return flashWithRetries(argc, argv);
    case 's':
        return saveCommand("0", argument(argc, argv, 2), argument(argc, argv, 3));
    case 'i':
        return listAdapters();
    case 'v':
        modelCommand();
        return reportResult(0, "");
    case 'c':
        checksumCommand();
        return reportResult(0, "");
    default:
        printUsage();
        return 1;
    }
}

}  // namespace

void printUsage() {
    std::printf("\nExample of use: TARNVEL -p BIOS.ROM\n");
    std::printf(" -p <filename>  Flash the ROM using <filename>, then do compare and checksum.\n");
    std::printf(" -s <filename>  Read ROM and save to <filename>.\n");
    std::printf(" -v            Display VGA card model name and BIOS version.\n");
    std::printf(" -c            Display ROM check sum.\n");
}

int removeSwitches(int argc, char** argv) {
    struct Switch { const char* text; bool RunOptions::*flag; };
    static constexpr Switch kSwitches[] = {
        {"-ps", &RunOptions::writeResultFile},
        {"-nw", &RunOptions::noWait},
        {"-d", &RunOptions::debugTrace},
        {"-f", &RunOptions::overrideChecks},
    };
    int position = 1;
    while (position < argc) {
        if (std::strcmp(argv[position], "-nl") == 0) {
            printIdentifierList();
            std::fflush(stdout);
            platform::exitProgram(1);
        }
        const Switch* found = nullptr;
        for (const Switch& s : kSwitches)
            if (std::strcmp(argv[position], s.text) == 0) found = &s;
        if (found == nullptr) {
            ++position;
            continue;
        }
        runOptions.*(found->flag) = true;
        for (int later = position; later + 1 < argc; ++later) argv[later] = argv[later + 1];
        --argc;
        argv[argc] = nullptr;
    }
    return argc;
}

namespace {

// errorid.tmp must only ever hold this run's result: a batch script reading
// an earlier run's "PASS" after a run that ended without writing it (a bad
// vevederu.cfg, a refused flash ending the program) would take it for success.
// Only a file or a link is removed, the link itself and never what it names;
// a folder (remove() would take an empty one) or a device is someone else's.
void removeStaleResultFile(int argc, char** argv) {
    constexpr const char* kName = "errorid.tmp";
    bool wanted = false;
    for (int i = 1; i < argc && !wanted; ++i) wanted = std::strcmp(argv[i], "-ps") == 0;
    struct stat found;
    if (!wanted || lstat(kName, &found) != 0) return;
    std::fflush(stdout);
    if (!S_ISREG(found.st_mode) && !S_ISLNK(found.st_mode)) {
        std::fprintf(stderr, "tarnvel: %s is %s: left in place\n", kName,
                     S_ISDIR(found.st_mode) ? "a folder" : "not a regular file");
        return;
    }
    if (unlink(kName) != 0) {
        std::fprintf(stderr, "tarnvel: %s of an earlier run could not be removed: %s\n", kName, std::strerror(errno));
        return;
    }
    if (S_ISLNK(found.st_mode)) std::fprintf(stderr, "tarnvel: %s was a symbolic link: the link was removed\n", kName);
}

}  // namespace

int runAtiPath(int argc, char** argv) {
    removeStaleResultFile(argc, argv);
    FILE* config = openRegularFile("vevederu.cfg", "r");
    if (config == nullptr) {
        std::printf("Error opening vevederu.cfg\n");
        return 1;
    }
    atiConfig.asics = new (std::nothrow) AsicDef[kMaxAsics];
    atiConfig.roms = new (std::nothrow) RomDef[kMaxRoms];
    if (atiConfig.asics == nullptr || atiConfig.roms == nullptr) {
        std::printf("Memory allocation error\n");
        delete[] atiConfig.asics;
        delete[] atiConfig.roms;
        std::fclose(config);
        return 1;
    }
    if (argc <= 1) {
        printUsage();
        std::fclose(config);
        return 1;
    }
    argc = removeSwitches(argc, argv);
    parseAtiConfig(config);
    std::fclose(config);
    if (atiConfig.asicCount == 0) {
        std::printf("No ASIC is defined in vevederu.cfg\n");
        return 1;
    }
    if (atiConfig.romCount == 0) {
        std::printf("No ROM is defined in vevederu.cfg\n");
        return 1;
    }
    const char* second = argument(argc, argv, 2);
    if (second != nullptr && std::strcmp(second, "-bndn") == 0) runOptions.useBoardFile = true;
    return dispatch(argc, argv);
}
