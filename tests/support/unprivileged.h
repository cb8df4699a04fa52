// Checks that need an ordinary user: the tests run as root here and in CI,
// and root may write any file and owns the machine. The check runs in a
// child process that first becomes user nobody, in a folder that user can
// reach whatever folder the build lies in.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace unprivileged {

namespace fs = std::filesystem;

// Exit statuses of a child that never got to its check.
constexpr int kCannotBecomeNobody = 97;
constexpr int kCannotEnterFolder = 96;
constexpr int kCannotRedirect = 95;
constexpr int kCannotStart = 94;

// Gives up root for user nobody, who holds none of the rights. False when
// the switch fails.
inline bool becomeNobody() {
    passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// Runs `check` in a child process, as user nobody when the tests run as root
// (an ordinary user lacks the rights already), and returns the status it
// returns, or -1 when the child did not exit.
template <typename Check>
int runAsNobody(Check&& check) {
    std::fflush(nullptr);  // the child must not write the parent's buffers again
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && !becomeNobody()) _exit(kCannotBecomeNobody);
        _exit(check());
    }
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A folder below which user nobody can enter and start programs: the
// temporary folder when its parents let that user through, else one of the
// system's own, which are open to everyone. Empty when there is none.
inline const fs::path& reachableRoot() {
    static const fs::path root = [] {
        std::vector<fs::path> candidates;
        std::error_code error;
        fs::path temporary = fs::temp_directory_path(error);
        if (!error) candidates.push_back(temporary);
        for (const char* system : {"/tmp", "/var/tmp", "/dev/shm"}) candidates.emplace_back(system);
        for (const fs::path& candidate : candidates) {
            struct statvfs mount {};
            if (statvfs(candidate.c_str(), &mount) != 0 || (mount.f_flag & ST_NOEXEC) != 0) continue;
            if (runAsNobody([&] { return access(candidate.c_str(), X_OK) == 0 ? 0 : 1; }) == 0) return candidate;
        }
        return fs::path();
    }();
    return root;
}

// A fresh folder below reachableRoot() with the given mode, removed with
// everything in it at the end. path() is empty when no root was found or
// the folder could not be made: the test must then fail, not skip.
class Folder {
public:
    explicit Folder(mode_t mode = 0755) {
        if (reachableRoot().empty()) return;
        std::string pattern = (reachableRoot() / "tarnvel-nobody-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) return;
        path_ = buffer.data();
        if (chmod(path_.c_str(), mode) != 0) {
            fs::remove(path_);
            path_.clear();
        }
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The reason a Folder could not be made, for the failure message.
inline std::string noFolderReason() {
    return reachableRoot().empty()
               ? "no temporary folder (TMPDIR, /tmp, /var/tmp, /dev/shm) lets user nobody in and runs programs"
               : "cannot make a folder in " + reachableRoot().string();
}

// A copy of `program` in `bin` (a Folder of mode 0755) that user nobody may
// run: the build folder may be closed to that user (a home folder of mode
// 700).
inline fs::path runnableCopy(const fs::path& program, const Folder& bin) {
    const fs::path copy = bin / program.filename().string();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy;
}

// What a child's status says when it never reached its check.
inline std::string setupFailure(int status) {
    switch (status) {
    case kCannotBecomeNobody: return "the child could not become user nobody";
    case kCannotEnterFolder: return "user nobody could not enter the run's folder";
    case kCannotRedirect: return "the child could not open its output files";
    case kCannotStart: return "user nobody could not start the program";
    case -1: return "the child did not exit";
    default: return "";
    }
}

}  // namespace unprivileged
