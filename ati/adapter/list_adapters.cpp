#include <cstdio>

#include "ati/adapter/list_adapters.h"

int listAdapters() {
    std::printf("The adapter list is not built yet.\n");
    return 1;
}
