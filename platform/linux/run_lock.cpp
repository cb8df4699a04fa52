// One run at a time on the PC: two programs driving one card's flash lines
// (tarnvel and tarnvel-capture, or two of either) interleave their command
// cycles and corrupt the part. Each takes flock(2) on one lock file before
// it touches any hardware; the kernel drops the lock when the process ends,
// however it ends, so the file itself is left in place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {
int lockFd = -1;
}

bool takeRunLock(std::string& problem) {
    if (lockFd >= 0) return true;
    const std::string& path = settings().runLock;
    // Never through a link, and never blocking on a FIFO planted there.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat file;
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        problem = "cannot create " + path + ": not a regular file";
        close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = errno == EWOULDBLOCK ? path + " is in use by another run"
                                       : "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    lockFd = fd;
    return true;
}

void releaseRunLock() {
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
}

}  // namespace linux_platform
