/*
 * Prints a fixed notice on standard output and returns nothing.
 */
#include <cstdio>

#include "ati/image/read_commands.h"

void checksumCommand() { std::printf("The checksum command is not built yet.\n"); }
