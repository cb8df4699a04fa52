#include "hw/platform.h"
int tarnvelMain(int, char**) { return 0; }
