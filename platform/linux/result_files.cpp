// The program's own result files on the real PC. The program runs as root, so
// a symbolic link planted in the place of errorid.tmp or error.log would have
// root truncate, or create, whatever file the link names; the link is refused
// and the run goes on as when the file cannot be created.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hw/platform.h"

namespace {
void notRegular(const char* name) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarnvel: %s is not a regular file: not written\n", name);
}
}  // namespace

namespace platform {

std::FILE* createResultFile(const char* name) {
    // Without blocking, so a FIFO in the file's place cannot hold the run at
    // its end; and truncated only once it is known to be a plain file.
    int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // O_NOFOLLOW answers ELOOP for a link in the last component, also
        // for a link whose target does not exist yet.
        if (errno == ELOOP) {
            std::fflush(stdout);
            std::fprintf(stderr, "tarnvel: %s is a symbolic link: not written\n", name);
        }
        // A FIFO nobody reads answers a write open without blocking so.
        if (errno == ENXIO) notRegular(name);
        return nullptr;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        notRegular(name);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0) file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace platform
