// The capture reads the PC through the same platform interface as the
// program and identifies the parts with the program's own procedures, so
// that the simulator, run on what it writes, answers as the card did.
#include "capture/capture_main.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ati/adapter/adapter_table.h"
#include "ati/config/ati_config.h"
#include "capture/ati_capture.h"
#include "capture/machine_file_writer.h"
#include "capture/nv_capture.h"
#include "hw/platform.h"

namespace {

constexpr const char* kChipDefinitions = "vevederu.cfg";
// The board file of "-pm -bndn", so that the rehearsal picks the same card.
constexpr const char* kBoardFile = "BNDN.INI";

std::optional<std::string> readProgramFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tables the program's ATI path reads, filled from vevederu.cfg.
void loadChipDefinitions(const std::string& text) {
    static AsicDef asics[kMaxAsics];
    static RomDef roms[kMaxRoms];
    atiConfig = AtiConfig{};
    atiConfig.asics = asics;
    atiConfig.roms = roms;
    for (AsicDef& asic : asics) asic = AsicDef{};
    for (RomDef& rom : roms) rom = RomDef{};
    if (text.empty()) return;
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) return;
    parseAtiConfig(file);
    std::fclose(file);
}

// The definition the program's adapter scan matched to this function.
AsicDef* definitionFor(const DisplayFunction& f) {
    for (int i = 0; i < AdapterTable.count; ++i) {
        const Adapter& adapter = AdapterTable.entries[i];
        if (adapter.bus == f.bus && adapter.devfn == f.devfn && adapter.asicIndex < atiConfig.asicCount)
            return &atiConfig.asics[adapter.asicIndex];
    }
    return nullptr;
}

void printCard(const CapturedCard& card) {
    const DisplayFunction& f = card.function;
    std::printf("%s %04X:%04X %-4s ", locationText(f.bus, f.devfn).c_str(), f.vendor, f.device, f.link);
    const CapturedPart* part = card.ati ? &card.ati->part : card.nv ? &card.nv->part : nullptr;
    if (part == nullptr) {
        std::printf("plain display function\n");
        return;
    }
    std::printf("%s %s", card.ati ? "ATI" : "NVIDIA", part->name.c_str());
    if (part->idOverride) std::printf(" (ID %02X %02X)", part->idOverride->first, part->idOverride->second);
    if (!part->image.empty()) std::printf(", %zu KB", part->image.size() / 1024);
    std::printf("\n");
}

}  // namespace

int captureMain(int argc, char** argv) {
    if (platform::stackPrivilege() != 0) {
        std::printf("Please reboot to DOS and run again.\n");
        return 1;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::printf("usage: tarnvel-capture FOLDER\n"
                    "Writes the display cards of this PC into the new FOLDER as a machine for tarnvel-sim.\n");
        return 1;
    }
    // Refused before the cards are touched; the writer checks again.
    std::error_code error;
    if (std::filesystem::symlink_status(argv[1], error).type() != std::filesystem::file_type::not_found) {
        std::printf("Capture not written: %s: already exists\n", argv[1]);
        return 1;
    }
    const std::optional<std::string> chipDefinitions = readProgramFile(kChipDefinitions);
    std::vector<CopiedFile> copies;
    if (chipDefinitions) copies.emplace_back(kChipDefinitions, *chipDefinitions);
    if (std::optional<std::string> boardFile = readProgramFile(kBoardFile)) copies.emplace_back(kBoardFile, *boardFile);
    std::vector<DisplayFunction> functions = findDisplayFunctions();
    if (functions.empty()) {
        std::printf("No display function found on the PCI bus.\n");
        return 1;
    }
    bool anyAti = false;
    for (const DisplayFunction& f : functions) anyAti |= f.vendor == kAtiVendor;
    if (anyAti) {
        if (!chipDefinitions) {
            std::printf("Error opening vevederu.cfg: the ATI chips are reached through its definitions.\n");
            return 1;
        }
        loadChipDefinitions(*chipDefinitions);
        scanAdapters();
    }

    std::vector<CapturedCard> cards;
    for (const DisplayFunction& f : functions) {
        CapturedCard card{f, std::nullopt, std::nullopt, ""};
        // The program reaches an ATI chip through function 0 only; other
        // functions of the card (a second display head) stay plain ones.
        if (f.vendor == kAtiVendor && (f.devfn & 7) == 0) card.ati = captureAtiCard(f, definitionFor(f));
        else if (f.vendor == kNvidiaVendor) card.nv = captureNvCard(f);
        printCard(card);
        cards.push_back(std::move(card));
    }
    if (std::string problem = writeCaptureFolder(argv[1], cards, copies); !problem.empty()) {
        std::printf("Capture not written: %s\n", problem.c_str());
        return 1;
    }
    std::printf("Captured %zu display function%s into %s/machine.toml.\n", cards.size(),
                cards.size() == 1 ? "" : "s", argv[1]);
    return 0;
}
