/*
 * Ignores its arguments, prints a notice and returns status 1.
 */
#include <cstdio>

#include "ati/image/flash_command.h"

int flashCommand(const char*, const char*, const char*, int) {
    std::printf("The flash command is not built yet.\n");
    return 1;
}
