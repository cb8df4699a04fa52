#include "nv/flash_operation.h"

#include <cstdio>

int flashOperation(const char*) {
    // Nothing is erased or written until programming is in place.
    std::printf("Flashing is not available for NVIDIA cards in this version.\n");
    return 1;
}
