// The end of the program: its output out, the console given back.
#include <cstdio>
#include <cstdlib>

#include "platform/linux/linux_platform.h"

namespace platform {

void exitProgram(int status) {
    std::fflush(nullptr);
    linux_platform::restoreConsole();
    std::exit(status);
}

}  // namespace platform
