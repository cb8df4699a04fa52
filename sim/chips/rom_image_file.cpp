/*
 * Loads a flash image from disk and writes it back so that the old file stays in place until the
 * new one is complete. Both ways resolve symbolic links first, so a save replaces the file a link
 * leads to and the link survives. A save fills a temporary file beside the target and renames it
 * over the target once the earlier steps have succeeded. Problems are thrown as
 * std::runtime_error, and failed saves are also counted.
 */
#include "sim/chips/rom_image_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

// As many as the kernel follows while resolving one name.
constexpr int kMaxLinksFollowed = 40;
constexpr int kTemporaryNameAttempts = 100;

// Not reset between saves, so a failure still shows after its exception was caught, as
// NvChip::saveImage does.
unsigned saveFailures = 0;

std::string quoted(const fs::path& file) { return "\"" + file.string() + "\""; }

[[noreturn]] void failSave(const fs::path& file, const std::string& why) {
    ++saveFailures;
    throw std::runtime_error("cannot write back the image " + quoted(file) + ": " + why +
                             "; the file keeps its old contents");
}

// A folder the user may not write (the installed examples, a twin captured
// by root): the machine must be run from a copy of its own.
[[noreturn]] void failSaveWith(const fs::path& file, int error) {
    std::string why = std::strerror(error);
    if (error == EACCES || error == EPERM || error == EROFS)
        why += " (copy the machine's folder to one you can write, cp -r FOLDER COPY, and run it there)";
    failSave(file, why);
}

// A new file beside `target` under a name nobody holds ("x": never reuse one).
std::FILE* createTemporary(const fs::path& target, fs::path& name) {
    static unsigned counter = 0;
    auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // The counter rises on every attempt, so a retry gets another tag even if the clock has
        // not moved.
        uint64_t tag = now * 6364136223846793005ull + (++counter) * 1442695040888963407ull;
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".tarnvel-sim-%08x.tmp", static_cast<unsigned>(tag >> 32));
        // The same folder keeps the later rename within one filesystem, as rename requires.
        name = target.parent_path() / suffix;
        if (std::FILE* file = std::fopen(name.string().c_str(), "wbx")) return file;
        // Only a taken name is worth another try; another error would repeat, and errno keeps it
        // for the caller.
        if (errno != EEXIST) break;
    }
    return nullptr;
}

}  // namespace

// Follows one link per pass and returns the first path that is not a link, even a missing one, so
// a dangling link yields the file to create. A relative link counts from its own folder: /a/rom
// pointing to ../b/rom gives /a/../b/rom. Forty links pass, a forty-first throws.
fs::path imageFileTarget(const fs::path& file) {
    fs::path path = file;
    for (int hop = 0; hop <= kMaxLinksFollowed; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        fs::path next = fs::read_symlink(path, error);
        if (error) throw std::runtime_error("cannot follow the link " + quoted(path) + ": " + error.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw std::runtime_error("cannot follow the link " + quoted(file) + ": " + std::strerror(ELOOP));
}

bool sameImageFile(const fs::path& a, const fs::path& b) {
    fs::path targetA = imageFileTarget(a), targetB = imageFileTarget(b);
    std::error_code error;
    // equivalent needs files that exist and also recognises hard links; otherwise the normalised
    // names are compared.
    if (fs::exists(targetA, error) && fs::exists(targetB, error)) return fs::equivalent(targetA, targetB, error);
    return fs::weakly_canonical(targetA, error) == fs::weakly_canonical(targetB, error);
}

std::vector<uint8_t> loadRomImage(const fs::path& file, size_t size) {
    std::vector<uint8_t> contents(size, 0xFF);
    fs::path target = imageFileTarget(file);
    std::error_code error;
    fs::file_status status = fs::status(target, error);
    // Tested before error, which may be set for a missing file too; the part then starts erased.
    if (status.type() == fs::file_type::not_found) return contents;
    if (error) throw std::runtime_error("cannot read " + file.string() + ": " + error.message());
    if (status.type() != fs::file_type::regular)
        throw std::runtime_error("the image " + quoted(file) + " is not a regular file");
    uintmax_t length = fs::file_size(target, error);
    if (!error && length > size)
        throw std::runtime_error("the image " + quoted(file) + " holds " + std::to_string(length) +
                                 " bytes, more than the part's " + std::to_string(size));
    std::FILE* in = std::fopen(target.string().c_str(), "rb");
    if (in == nullptr) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
    // A file shorter than the part: the rest stays erased (FFh).
    size_t got = std::fread(contents.data(), 1, size, in);
    // A short count alone just means a short file; ferror tells a real read error apart and must
    // be asked before fclose.
    bool failed = got < size && std::ferror(in) != 0;
    std::fclose(in);
    if (failed) throw std::runtime_error("cannot read " + file.string());
    return contents;
}

void saveRomImage(const fs::path& file, const std::vector<uint8_t>& contents) {
    fs::path target;
    try {
        target = imageFileTarget(file);
    } catch (const std::runtime_error& error) {
        failSave(file, error.what());
    }
    std::error_code error;
    fs::file_status status = fs::status(target, error);
    bool exists = status.type() != fs::file_type::not_found && !error;
    // A device node or a FIFO in the image's place is never replaced by a file.
    if (exists && status.type() != fs::file_type::regular) failSave(file, "not a regular file");

    fs::path temporary;
    std::FILE* out = createTemporary(target, temporary);
    if (out == nullptr) failSaveWith(file, errno);
    // errno of the first step that failed (EIO when the library set none).
    int savedErrno = 0;
    auto failedWith = [&savedErrno] { savedErrno = errno != 0 ? errno : EIO; };
    errno = 0;
    if (exists) {
        // The rename brings the temporary file's mode along, so the image's own permissions are
        // copied to it first.
        fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
        if (error) savedErrno = error.value();
    }
    if (savedErrno == 0 && std::fwrite(contents.data(), 1, contents.size(), out) != contents.size()) failedWith();
    if (savedErrno == 0 && std::fflush(out) != 0) failedWith();
    // Closes the file even after an earlier failure, but keeps that first error. A close can
    // itself report a failed write, so it comes before the rename.
    if (std::fclose(out) != 0 && savedErrno == 0) failedWith();
    if (savedErrno == 0 && std::rename(temporary.string().c_str(), target.string().c_str()) != 0) failedWith();
    // The target is still untouched here; only the temporary file has to go.
    if (savedErrno != 0) {
        std::remove(temporary.string().c_str());
        failSaveWith(file, savedErrno);
    }
}

unsigned romImageSaveFailures() { return saveFailures; }

}  // namespace sim
