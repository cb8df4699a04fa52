#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/run_options.h"
#include "nv/commands/nv_request.h"

namespace {

// Where '/' also begins an absolute path, "/srv/new.rom" must not read as
// option s with the name "rv/new.rom" (a save over the user's file). What
// names an existing file or folder, or holds another '/' after the option
// letter, is a name; "/s", "/sX.ROM" and "/p X.ROM" stay options.
constexpr bool kSlashBeginsAPath = std::filesystem::path::preferred_separator == '/';

bool isPath(const char* argument) {
    struct stat entry;
    return lstat(argument, &entry) == 0 || (argument[1] != '\0' && std::strchr(argument + 2, '/') != nullptr);
}

bool isOption(const char* argument) {
    if (argument[0] == '-') return true;
    return argument[0] == '/' && !(kSlashBeginsAPath && isPath(argument));
}

}  // namespace

NvRequest parseNvCommandLine(int argc, char** argv) {
    NvRequest request;
    // The option whose name may come in the next argument: 's', 'p' or none.
    char awaitingName = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool plain = !isOption(argument);
        const char awaiting = awaitingName;
        awaitingName = 0;
        if (!plain) {
            switch (std::tolower(static_cast<unsigned char>(argument[1]))) {
            case '?':
                request.helpRequested = true;
                break;
            case 'c':
                request.wantChecksum = true;
                break;
            case 'p':
                request.wantFlash = true;
                request.flashName = argument + 2;
                awaitingName = 'p';
                break;
            case 's':
                request.wantSave = true;
                request.saveName = argument + 2;
                awaitingName = 's';
                break;
            case 'u':
                request.wantFlash = true;
                runOptions.forcedFlash = true;
                awaitingName = 'p';
                break;
            case 'v':
                request.wantVersion = true;
                break;
            default:
                plain = true;  // an unknown option is taken as a name
                break;
            }
        }
        if (!plain)
            continue;
        request.hasPendingName = true;
        request.pendingName = argument;
        if (awaiting == 's' && !request.hasSaveNext) {
            request.hasSaveNext = true;
            request.saveNext = argument;
        } else if (awaiting == 'p' && !request.hasFlashNext) {
            request.hasFlashNext = true;
            request.flashNext = argument;
        }
    }
    return request;
}

namespace {

std::string bothOptionsName(const std::string& own, bool hasNext, const std::string& next) {
    if (!own.empty()) return own;
    return hasNext ? next : std::string();
}

}  // namespace

std::string chosenSaveName(const NvRequest& request) {
    if (request.wantSave && request.wantFlash)
        return bothOptionsName(request.saveName, request.hasSaveNext, request.saveNext);
    return request.hasPendingName ? request.pendingName : request.saveName;
}

std::string chosenFlashName(const NvRequest& request) {
    if (request.wantSave && request.wantFlash)
        return bothOptionsName(request.flashName, request.hasFlashNext, request.flashNext);
    return request.hasPendingName ? request.pendingName : request.flashName;
}
