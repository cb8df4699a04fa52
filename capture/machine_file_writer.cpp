/*
 * Writes the captured cards out as a folder for the simulator. The text of machine.toml is built
 * first, because that step also gives the cards their image file names; the images, the copied
 * files and then machine.toml itself follow. One string carries the first problem, empty meaning
 * success: once it is set nothing more is written and the new folder is removed. Under sudo the
 * finished files and the folder are handed to the calling user at the end.
 */
#include "capture/machine_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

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

// Exclusive creation: nothing of the same name is replaced or followed.
std::string writeNewFile(const std::filesystem::path& path, const void* data, size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return path.string() + ": " + std::strerror(errno);
    bool ok = std::fwrite(data, 1, length, file) == length;
    // The flush stands first so that it runs even after a short write; errno is copied next,
    // before fclose can change it.
    ok = std::fflush(file) == 0 && ok;
    int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) return path.string() + ": " + std::strerror(error != 0 ? error : errno);
    return "";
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
std::string giveToSudoUser(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    const std::optional<unsigned> user = sudoId("SUDO_UID");
    // Nothing to hand over when not running as root, without a usable SUDO_UID, or when root
    // itself called sudo; this counts as success.
    if (geteuid() != 0 || !user || *user == 0) return "";
    const std::optional<unsigned> group = sudoId("SUDO_GID");
    // A group of -1 tells fchownat to leave the group as it is.
    const gid_t gid = group ? static_cast<gid_t>(*group) : static_cast<gid_t>(-1);
    for (const std::string& name : names)
        if (fchownat(AT_FDCWD, (folder / name).c_str(), *user, gid, AT_SYMLINK_NOFOLLOW) != 0)
            return (folder / name).string() + ": " + std::strerror(errno);
    // The folder goes last: once the user owns it, its entries could be renamed while the loop
    // above still works on them.
    if (fchownat(AT_FDCWD, folder.c_str(), *user, gid, AT_SYMLINK_NOFOLLOW) != 0)
        return folder.string() + ": " + std::strerror(errno);
    return "";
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
    std::error_code error;
    // create_directory returns false without an error for a folder that already exists. Returning
    // here keeps that folder out of reach of the remove_all below. Parent folders are not created.
    if (!std::filesystem::create_directory(folder, error)) {
        if (!error) return folder.string() + ": already exists";
        return folder.string() + ": " + error.message();
    }
    // Must run before the loop, which skips cards whose imageFile is empty.
    std::string text = machineFileText(cards);
    std::string problem;
    std::vector<std::string> written;
    for (const CapturedCard& card : cards) {
        if (card.imageFile.empty() || !problem.empty()) continue;
        // A name is only given to a card with ati or nv set, so one of the two can be
        // dereferenced.
        const CapturedPart& part = card.ati ? card.ati->part : card.nv->part;
        problem = writeNewFile(folder / card.imageFile, part.image.data(), part.image.size());
        written.push_back(card.imageFile);
    }
    for (const auto& [name, contents] : copies)
        if (problem.empty()) {
            problem = writeNewFile(folder / name, contents.data(), contents.size());
            written.push_back(name);
        }
    // A copied file that is itself called machine.toml makes this exclusive creation fail, and
    // with it the whole capture.
    if (problem.empty()) problem = writeNewFile(folder / "machine.toml", text.data(), text.size());
    written.push_back("machine.toml");
    if (problem.empty()) problem = giveToSudoUser(folder, written);
    // The folder is the capture's own: a half-written one would only mislead.
    if (!problem.empty()) std::filesystem::remove_all(folder, error);
    // An error of the removal itself is dropped; the caller gets the problem that came first.
    return problem;
}
