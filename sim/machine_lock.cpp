#include "sim/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

bool lockMachineFile(const std::filesystem::path& file) {
    // Kept open until the process ends: closing it would drop the lock.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
}

}  // namespace sim
