#include <cstdio>

#include "nv/nv_command.h"

int nvCommand(int, char**) {
    std::printf("The NVIDIA command processor is not built yet.\n");
    return 1;
}
