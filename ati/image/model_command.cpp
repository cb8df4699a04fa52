/*
 * Prints a fixed notice on standard output and returns nothing.
 */
#include <cstdio>

#include "ati/image/read_commands.h"

void modelCommand() { std::printf("The model command is not built yet.\n"); }
