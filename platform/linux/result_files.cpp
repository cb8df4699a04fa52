// The program's own result files on the real PC. The program runs as root, so
// a symbolic link planted in the place of errorid.tmp or error.log would have
// root truncate, or create, whatever file the link names; the link is refused
// and the run goes on as when the file cannot be created.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hw/platform.h"

namespace platform {

std::FILE* createResultFile(const char* name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // O_NOFOLLOW answers ELOOP for a link in the last component, also
        // for a link whose target does not exist yet.
        if (errno == ELOOP) {
            std::fflush(stdout);
            std::fprintf(stderr, "tarnvel: %s is a symbolic link: not written\n", name);
        }
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace platform
