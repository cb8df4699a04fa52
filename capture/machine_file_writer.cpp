#include "capture/machine_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "core/file_replacement.h"

namespace {

struct Owner {
    uid_t uid;
    gid_t gid;
};

// digits is the least width, filled with zeros: 3 with two digits gives 0x03. The longest result,
// 0x and eight digits, fits the buffer.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// A comment must be a single line: text after a line break would lack the # and be read as TOML.
void writeComments(std::string& text, const std::vector<std::string>& comments) {
    for (const std::string& comment : comments) text += "# " + comment + "\n";
}

void writePart(std::string& text, const CapturedPart& part, const std::string& key, const std::string& imageFile) {
    writeComments(text, part.comments);
    text += key + " = \"" + part.name + "\"\n";
    // Without a part there is no image file, so the keys describing one are left out.
    if (part.name == "none") return;
    text += "image = \"" + imageFile + "\"\n";
    if (part.protectedFlag) text += std::string("protected = ") + (*part.protectedFlag ? "true" : "false") + "\n";
    if (part.idOverride)
        text += "id = [" + hex(part.idOverride->first, 2) + ", " + hex(part.idOverride->second, 2) + "]\n";
}

// Durable syncs: a file system that cannot sync a folder (EINVAL) keeps its
// entries by its own means.
bool synced(int fd) { return durableFileCalls.syncFile(fd) == 0 || errno == EINVAL; }

// Exclusive creation inside the capture's folder, through its descriptor:
// nothing of the same name is replaced or followed. The data and the owner
// reach the disk before the file is closed.
std::string writeNewFile(int folder, const std::string& shownName, const std::string& name, const void* data,
                         size_t length, std::optional<Owner> owner) {
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return shownName + ": " + std::strerror(errno);
    const auto* bytes = static_cast<const char*>(data);
    int error = 0;  // of the first call that failed
    for (size_t done = 0; error == 0 && done < length;) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n > 0) done += size_t(n);
        else if (n == 0) error = EIO;
        else if (errno != EINTR) error = errno;
    }
    if (error == 0 && owner && fchown(fd, owner->uid, owner->gid) != 0) error = errno;
    if (error == 0 && !synced(fd)) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return "";
    unlinkat(folder, name.c_str(), 0);
    return shownName + ": " + std::strerror(error);
}

// A user or group number as sudo leaves it in the environment; none when the
// variable is absent or not a plain number.
std::optional<unsigned> sudoId(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return std::nullopt;
    const char* end = text + std::strlen(text);
    unsigned long long id = 0;
    // from_chars skips no blanks and takes no sign for an unsigned number, so "-1" fails; "1000x"
    // stops before the end and is refused below.
    auto [stop, error] = std::from_chars(text, end, id);
    // (uid_t)-1 stands for no user at all.
    if (error != std::errc() || stop != end || id >= static_cast<unsigned long long>(static_cast<uid_t>(-1)))
        return std::nullopt;
    return static_cast<unsigned>(id);
}

// Run through sudo, the capture belongs to the user who asked for it: the
// rehearsal runs without rights, copies the new BIOS file into the folder and
// writes the flash contents back into its images.
std::optional<Owner> sudoUser() {
    const std::optional<unsigned> user = sudoId("SUDO_UID");
    if (geteuid() != 0 || !user || *user == 0) return std::nullopt;
    const std::optional<unsigned> group = sudoId("SUDO_GID");
    return Owner{static_cast<uid_t>(*user), group ? static_cast<gid_t>(*group) : static_cast<gid_t>(-1)};
}

// The folder just made, opened without following a link in its place and
// checked to be this user's own: a folder swapped in between is not used.
int openOwnFolder(const std::filesystem::path& folder, std::string& problem) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        problem = folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        problem = folder.string() + ": replaced by another user's folder while the capture was written";
        close(fd);
        return -1;
    }
    return fd;
}

// The new folder's own entry lives in its parent.
bool syncParentOf(const std::filesystem::path& folder) {
    std::filesystem::path parent = folder.parent_path();
    if (parent.empty()) parent = ".";
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = synced(fd);
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

}  // namespace

std::string machineFileText(std::vector<CapturedCard>& cards) {
    std::string text = "# Captured by tarnvel-capture: the display functions of the PCI bus, their\n"
                       "# chips and flash parts. Run tarnvel-sim in this folder to rehearse a flash.\n"
                       "privilege = 0\n";
    // Counts images, not cards: if the second of three cards has no part, the other two get
    // card0.rom and card1.rom.
    int images = 0;
    for (CapturedCard& card : cards) {
        const DisplayFunction& f = card.function;
        text += "\n[[card]]\n";
        text += "at = \"" + locationText(f.bus, f.devfn) + "\"\n";
        text += "vendor = " + hex(f.vendor, 4) + "\n";
        text += "device = " + hex(f.device, 4) + "\n";
        text += "revision = " + hex(f.revision, 2) + "\n";
        text += "class = " + hex(f.classCode, 6) + "\n";
        text += "command = " + hex(f.command, 4) + "\n";
        if (!f.linkComment.empty()) text += "# " + f.linkComment + "\n";
        text += std::string("link = \"") + f.link + "\"\n";
        // A card that is neither ATI nor NVIDIA has no part, and only its PCI identity is written.
        const CapturedPart* part = card.ati ? &card.ati->part : card.nv ? &card.nv->part : nullptr;
        if (part != nullptr && part->name != "none") card.imageFile = "card" + std::to_string(images++) + ".rom";
        if (card.ati) {
            text += "\n[card.ati]\n";
            text += "rom_type = " + std::to_string(card.ati->romType) + "\n";
            text += "strap = " + std::to_string(card.ati->strap) + "\n";
            text += std::string("wiring = \"") + card.ati->wiring + "\"\n";
            writePart(text, card.ati->part, "flash", card.imageFile);
        } else if (card.nv) {
            text += "\n[card.nv]\n";
            text += std::string("serial = ") + (card.nv->serial ? "true" : "false") + "\n";
            text += std::string("pfb = ") + (card.nv->pfb ? "true" : "false") + "\n";
            writePart(text, card.nv->part, "eeprom", card.imageFile);
            // In TOML a key belongs to the last header above it, so this table must come after all
            // keys of [card.nv].
            if (card.nv->pinsStuck) text += "\n[card.fault]\npins_stuck = true\n";
        }
    }
    return text;
}

std::string writeCaptureFolder(const std::filesystem::path& folder, std::vector<CapturedCard>& cards,
                               const std::vector<CopiedFile>& copies) {
    if (mkdir(folder.c_str(), 0777) != 0) {
        if (errno == EEXIST) return folder.string() + ": already exists";
        return folder.string() + ": " + std::strerror(errno);
    }
    std::string problem;
    const int dir = openOwnFolder(folder, problem);
    if (dir < 0) {
        rmdir(folder.c_str());
        return problem;
    }
    const std::optional<Owner> owner = sudoUser();
    std::string text = machineFileText(cards);
    std::vector<std::string> written;
    auto writeOne = [&](const std::string& name, const void* data, size_t length) {
        if (!problem.empty()) return;
        problem = writeNewFile(dir, (folder / name).string(), name, data, length, owner);
        if (problem.empty()) written.push_back(name);
    };
    for (const CapturedCard& card : cards) {
        if (card.imageFile.empty()) continue;
        const CapturedPart& part = card.ati ? card.ati->part : card.nv->part;
        writeOne(card.imageFile, part.image.data(), part.image.size());
    }
    for (const auto& [name, contents] : copies) writeOne(name, contents.data(), contents.size());
    writeOne("machine.toml", text.data(), text.size());
    if (problem.empty() && owner && fchown(dir, owner->uid, owner->gid) != 0)
        problem = folder.string() + ": " + std::strerror(errno);
    if (problem.empty() && (!synced(dir) || !syncParentOf(folder)))
        problem = folder.string() + ": " + std::strerror(errno);
    // The folder is the capture's own: a half-written one would only mislead.
    if (!problem.empty()) {
        for (const std::string& name : written) unlinkat(dir, name.c_str(), 0);
        rmdir(folder.c_str());
    }
    close(dir);
    return problem;
}
