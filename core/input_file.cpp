#include "core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hw/platform.h"

namespace {

enum class Kind { Regular, Pipe, Other };

Kind kindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return Kind::Regular;
    if (S_ISFIFO(st.st_mode)) return Kind::Pipe;
    return Kind::Other;
}

// Opened without blocking (a FIFO with no writer would wait for one), after a
// look at what the name stands for, so that a device is never opened at all;
// then checked again on the descriptor, which is what is read. Blocking is
// back on for the reads.
int openWithoutWaiting(const char* name, bool pipeAllowed, struct stat& opened) {
    struct stat named;
    if (name == nullptr || stat(name, &named) != 0) return -1;
    const Kind expected = kindOf(named);
    if (expected == Kind::Other || (expected == Kind::Pipe && !pipeAllowed)) {
        errno = S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || kindOf(opened) != expected || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool isStandardInput(const struct stat& opened) {
    struct stat input;
    return fstat(STDIN_FILENO, &input) == 0 && input.st_dev == opened.st_dev && input.st_ino == opened.st_ino;
}

// All of a pipe, or nothing: a read error or more than the limit is a
// failure, never a shorter file.
bool readWhole(int fd, std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> piece(64 * 1024);
    for (;;) {
        ssize_t got = read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (bytes.size() + size_t(got) > kPipedBiosFileLimit) return false;
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
    }
}

// What a pipe held, kept for the rest of the run: the stream reads it in
// place, and a second open of the same pipe (a command that tries again)
// finds the same bytes rather than an emptied pipe.
struct PipedFile {
    dev_t device = 0;
    ino_t inode = 0;
    bool read = false;
    std::vector<unsigned char> bytes;
};
PipedFile piped;

// A seekable stream over the bytes, as a file of that length reads. An empty
// pipe reads as an empty file.
FILE* streamOf(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
}

}  // namespace

FILE* openRegularFile(const char* name, const char* mode) {
    struct stat opened;
    int fd = openWithoutWaiting(name, false, opened);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) close(fd);
    return file;
}

FILE* openBiosFile(const char* name) {
    struct stat opened;
    int fd = openWithoutWaiting(name, true, opened);
    if (fd < 0) return nullptr;
    // Keys typed at a prompt must not be bytes of the image, nor the image's
    // bytes taken for keys.
    if (isStandardInput(opened)) platform::keepKeysOffStandardInput();
    if (kindOf(opened) == Kind::Regular) {
        FILE* file = fdopen(fd, "rb");
        if (file == nullptr) close(fd);
        return file;
    }
    if (!piped.read || piped.device != opened.st_dev || piped.inode != opened.st_ino) {
        piped = {.device = opened.st_dev, .inode = opened.st_ino, .read = true, .bytes = {}};
        if (!readWhole(fd, piped.bytes)) piped = {};
    }
    close(fd);
    return piped.read ? streamOf(piped.bytes) : nullptr;
}

void keepKeysOffBiosFile(const char* name) {
    struct stat named;
    if (name != nullptr && stat(name, &named) == 0 && isStandardInput(named)) platform::keepKeysOffStandardInput();
}
