/*
 * Matches the whole restart text, so "R" rings twice while "run" or nullptr stays silent.
 */
#include "ati/commands/flash_bell.h"

#include <cstdio>
#include <cstring>

bool isRestartText(const char* restartText) {
    return restartText != nullptr && (std::strcmp(restartText, "r") == 0 || std::strcmp(restartText, "R") == 0);
}

void ringBell(const char* restartText) {
    if (isRestartText(restartText)) std::printf("\a\a");
}
