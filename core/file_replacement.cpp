#include "core/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// The kernel's own limit on links followed while resolving one name.
constexpr int kMaxLinksFollowed = 40;
constexpr int kTemporaryNameAttempts = 100;

void setErrno(const std::error_code& ec, int fallback) {
    errno = ec && ec.category() == std::system_category() ? ec.value() : fallback;
}

// Follows symbolic links one at a time, so that a dangling link resolves to the
// name it points at (where the new file is created) and a loop is an error.
bool resolveLinks(fs::path& path) {
    for (int hop = 0; hop <= kMaxLinksFollowed; ++hop) {
        std::error_code ec;
        fs::file_status status = fs::symlink_status(path, ec);
        if (status.type() == fs::file_type::not_found) return true;
        if (ec) {
            setErrno(ec, EIO);
            return false;
        }
        if (status.type() != fs::file_type::symlink) return true;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            setErrno(ec, EIO);
            return false;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

// Opens a new file beside `target` under a name nobody else holds: "x" makes
// the open fail rather than reuse an existing file.
FILE* createTemporary(const fs::path& target, std::string& name) {
    static unsigned counter = 0;
    auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        uint64_t tag = now * 6364136223846793005ull + (++counter) * 1442695040888963407ull;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tarnvel-%08x.tmp", unsigned(tag >> 32));
        name = (target.parent_path() / suffix).string();
        if (FILE* file = std::fopen(name.c_str(), "wbx")) return file;
        if (errno != EEXIST) break;
    }
    name.clear();
    return nullptr;
}

// The folder's entry for the renamed file reaches the disk only with the
// folder itself. A file system that cannot sync a folder (EINVAL) keeps its
// entries by its own means.
bool syncFolderOf(const std::string& target) {
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = durableFileCalls.syncFile(fd) == 0 || errno == EINVAL;
    int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    return synced;
}

void clear(FileReplacement& r) {
    r.file = nullptr;
    r.temporary.clear();
    r.inPlace = false;
}
}  // namespace

DurableFileCalls durableFileCalls = {
    .syncFile = ::fsync,
    .renameFile = [](const char* from, const char* to) { return std::rename(from, to); },
};

bool openReplacement(FileReplacement& r, const char* name) {
    clear(r);
    r.target.clear();
    if (name == nullptr || name[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    // What the name finally stands for, as the kernel follows it: a device,
    // a FIFO or a pipe behind /dev/stdout is written in place under the name
    // given.
    std::error_code ec;
    fs::file_status status = fs::status(name, ec);
    bool exists = status.type() != fs::file_type::not_found && !ec;
    if (exists && status.type() != fs::file_type::regular) {
        r.target = name;
        r.inPlace = true;
        r.file = std::fopen(name, "wb");
        if (r.file == nullptr) r.inPlace = false;
        return r.file != nullptr;
    }
    fs::path target = name;
    if (!resolveLinks(target)) return false;
    r.target = target.string();
    // A file this user may not write stays as it is, as with "wb" in its
    // place: a backup made read-only is not replaced behind its back.
    if (exists) {
        FILE* probe = std::fopen(r.target.c_str(), "r+b");
        if (probe == nullptr) return false;
        std::fclose(probe);
    }

    r.file = createTemporary(target, r.temporary);
    if (r.file == nullptr) return false;
    if (exists) {
        // Before any data is written, so a backup of a private file is never
        // readable by others for a moment.
        fs::permissions(r.temporary, status.permissions(), fs::perm_options::replace, ec);
        if (ec) {
            setErrno(ec, EPERM);
            int saved = errno;
            abandonReplacement(r);
            errno = saved;
            return false;
        }
    }
    return true;
}

bool commitReplacement(FileReplacement& r) {
    if (r.file == nullptr) {
        errno = EBADF;
        return false;
    }
    bool failed = std::ferror(r.file) != 0;
    int savedErrno = failed ? (errno != 0 ? errno : EIO) : 0;
    if (std::fflush(r.file) != 0 && !failed) {
        failed = true;
        savedErrno = errno;
    }
    if (!failed && !r.inPlace && durableFileCalls.syncFile(fileno(r.file)) != 0) {
        failed = true;
        savedErrno = errno;
    }
    if (std::fclose(r.file) != 0 && !failed) {
        failed = true;
        savedErrno = errno;
    }
    r.file = nullptr;
    if (!failed && !r.inPlace) {
        if (durableFileCalls.renameFile(r.temporary.c_str(), r.target.c_str()) != 0) {
            failed = true;
            savedErrno = errno;
        } else {
            r.temporary.clear();  // it is the target now
            if (!syncFolderOf(r.target)) {
                failed = true;
                savedErrno = errno;
            }
        }
    }
    if (failed && !r.inPlace && !r.temporary.empty()) std::remove(r.temporary.c_str());
    clear(r);
    if (failed) errno = savedErrno;
    return !failed;
}

void abandonReplacement(FileReplacement& r) {
    int savedErrno = errno;
    if (r.file != nullptr) std::fclose(r.file);
    if (!r.inPlace && !r.temporary.empty()) std::remove(r.temporary.c_str());
    clear(r);
    errno = savedErrno;
}
