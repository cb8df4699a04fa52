// tarnvel: the program on the real PC. Ownership of the machine is decided
// once, before the program starts; without it the program refuses to run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hw/platform.h"
#include "platform/linux/linux_platform.h"

namespace {

std::string refusal;

// After the program's own refusal line, the reason in Linux terms.
void explainRefusal() {
    std::fflush(stdout);
    std::fprintf(stderr, "tarnvel: cannot own the machine: %s (see README)\n", refusal.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!linux_platform::checkOwnership(&refusal)) std::atexit(explainRefusal);
    int status = tarnvelMain(argc, argv);
    std::fflush(nullptr);
    linux_platform::restoreConsole();
    return status;
}
