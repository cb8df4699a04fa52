#include "hw/platform.h"
int main(int argc, char** argv) { return tarnvelMain(argc, argv); }
