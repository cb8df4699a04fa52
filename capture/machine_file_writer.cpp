#include "capture/machine_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

void writeComments(std::string& text, const std::vector<std::string>& comments) {
    for (const std::string& comment : comments) text += "# " + comment + "\n";
}

void writePart(std::string& text, const CapturedPart& part, const std::string& key, const std::string& imageFile) {
    writeComments(text, part.comments);
    text += key + " = \"" + part.name + "\"\n";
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
    ok = std::fflush(file) == 0 && ok;
    int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) return path.string() + ": " + std::strerror(error != 0 ? error : errno);
    return "";
}

}  // namespace

std::string machineFileText(std::vector<CapturedCard>& cards) {
    std::string text = "# Captured by tarnvel-capture: the display functions of the PCI bus, their\n"
                       "# chips and flash parts. Run tarnvel-sim in this folder to rehearse a flash.\n"
                       "privilege = 0\n";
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
            if (card.nv->pinsStuck) text += "\n[card.fault]\npins_stuck = true\n";
        }
    }
    return text;
}

std::string writeCaptureFolder(const std::filesystem::path& folder, std::vector<CapturedCard>& cards,
                               const std::vector<CopiedFile>& copies) {
    std::error_code error;
    if (!std::filesystem::create_directory(folder, error)) {
        if (!error) return folder.string() + ": already exists";
        return folder.string() + ": " + error.message();
    }
    std::string text = machineFileText(cards);
    std::string problem;
    for (const CapturedCard& card : cards) {
        if (card.imageFile.empty() || !problem.empty()) continue;
        const CapturedPart& part = card.ati ? card.ati->part : card.nv->part;
        problem = writeNewFile(folder / card.imageFile, part.image.data(), part.image.size());
    }
    for (const auto& [name, contents] : copies)
        if (problem.empty()) problem = writeNewFile(folder / name, contents.data(), contents.size());
    if (problem.empty()) problem = writeNewFile(folder / "machine.toml", text.data(), text.size());
    // The folder is the capture's own: a half-written one would only mislead.
    if (!problem.empty()) std::filesystem::remove_all(folder, error);
    return problem;
}
