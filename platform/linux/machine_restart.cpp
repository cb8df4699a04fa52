// The machine restart: the program asks for it with the reset vector or the
// keyboard controller's reset line; under Linux the kernel does it, after the
// disks are synced, so no file the program wrote is lost.
#include <sys/reboot.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

void restartMachine() {
    if (settings().restart) return settings().restart();
    std::fflush(nullptr);
    restoreConsole();
    sync();
    reboot(RB_AUTOBOOT);
    // Only reached when the kernel refused; the program's own restart never
    // returns, so end here rather than let it run on.
    std::fprintf(stderr, "tarnvel: restart failed: %s\n", std::strerror(errno));
    platform::exitProgram(1);
}

}  // namespace linux_platform
