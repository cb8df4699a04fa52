/*
 * Ignores its arguments, prints a notice and returns status 1.
 */
#include <cstdio>

#include "ati/image/read_commands.h"

int saveCommand(const char*, const char*, const char*) {
    std::printf("The save command is not built yet.\n");
    return 1;
}
