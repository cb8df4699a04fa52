#include "capture/ati_capture.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/adapter/rom_type.h"
#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/image/card_rom.h"
#include "capture/catalogue_match.h"
#include "hw/pci_bios.h"
#include "sim/flash/part_tables.h"

namespace {

constexpr uint32_t kAtiWindowSize = 0x20000;
constexpr uint16_t kNoPresenceTest = 0xFFFF;
constexpr uint32_t kSerialReadyMs = 5000;

// Registers the access set-up and the chip definition's scripts may write:
// ROM write pass-through and serial ROM bit (30h, 4Ch), the pad registers,
// the serial ROM controller.
constexpr uint32_t kSetupRegisters[] = {0x30, 0x4C, 0x198, 0x19C, 0x1A0, 0x1C0, 0x1C4};

template <int Capacity>
void addScript(std::set<uint32_t>& offsets, const RegScript<Capacity>& script) {
    // Registers are saved as whole 32-bit words, so a step at offset 1C6h counts as 1C4h; the set
    // drops duplicates.
    for (int i = 0; i < script.count; ++i) offsets.insert(script.steps[i].offset & ~3u);
}

using RegisterValues = std::vector<std::pair<uint32_t, uint32_t>>;

// Covers the fixed registers even when the definition's scripts are empty. A script added to the
// access path must be added here too, or its registers are not put back.
std::set<uint32_t> touchedRegisters(const AsicDef& asic) {
    std::set<uint32_t> offsets(std::begin(kSetupRegisters), std::end(kSetupRegisters));
    addScript(offsets, asic.initScript);
    addScript(offsets, asic.endScript);
    addScript(offsets, asic.writeEnableScript);
    addScript(offsets, asic.writeDisableScript);
    return offsets;
}

// The register aperture with memory decoding on; the caller puts the
// configuration back.
RegisterAperture mapRegisters(const DisplayFunction& f) {
    pciWriteWord(f.bus, f.devfn, 0x04, uint16_t(pciReadWord(f.bus, f.devfn, 0x04) | 0x02));
    return RegisterAperture{mapPhysical(pciReadDword(f.bus, f.devfn, 0x18) & ~0x0Fu)};
}

void putRegistersBack(RegisterAperture regs, const RegisterValues& saved) {
    for (auto [offset, value] : saved)
        if (readReg(regs, offset) != value) writeReg(regs, offset, value);
}

// `id` holds the maker byte low and the device byte high: maker 12h and device 34h make 3412h.
struct ParallelId {
    bool answered = false;
    uint16_t id = 0;
    int remap = 0;
};

// The program's ID read, with the normal line map and then the remapped
// one. A part answered when ID mode shows other bytes than the array holds
// at those addresses; a ROM without ID mode shows the array.
ParallelId readParallelId(RomWindow window, bool inverted) {
    const uint32_t makerAddress = inverted ? 0xFFFF : 0, deviceAddress = inverted ? 0xFFFE : 1;
    ParallelId result;
    for (int remap = 0; remap <= 1 && !result.answered; ++remap) {
        setRomLineMap(remap);
        uint16_t array = uint16_t(readChipByte(window, deviceAddress) << 8 | readChipByte(window, makerAddress));
        result.id = inverted ? readFlashIdInverted(window) : readFlashId(window);
        result.remap = remap;
        result.answered = result.id != array;
    }
    return result;
}

// The window as far as the ROM BAR decodes it: past a smaller ROM the bus
// holds none of the card's bytes.
std::vector<uint8_t> copyWindow(RomWindow window, bool parallel, uint32_t romBarSize) {
    std::vector<uint8_t> bytes(romBarSize != 0 && romBarSize < kAtiWindowSize ? romBarSize : kAtiWindowSize);
    copyRomWindow(window, bytes.data(), uint32_t(bytes.size()), parallel);
    return bytes;
}

// A part larger than the ROM BAR shows only its first bytes; the rest is
// written as erased.
void fitToPart(std::vector<uint8_t>& bytes, uint32_t partSize, CapturedPart& part) {
    if (bytes.size() < partSize)
        part.comments.push_back("the ROM BAR shows only the part's first " + std::to_string(bytes.size() / 1024) +
                                " KB: the rest is written as erased");
    bytes.resize(partSize, 0xFF);
}

void captureParallelPart(const DisplayFunction& f, AsicDef& asic, bool defined, RegisterAperture regs, RomWindow window,
                         uint32_t romSize, AtiCapture& out) {
    identifyChip(f.bus, f.devfn);
    const bool inverted = isInvertedParallelRom(ChipId, out.romType);
    const int savedRemap = romLineRemap;
    runWriteEnable(regs, asic);
    ParallelId id = readParallelId(window, inverted);
    runWriteDisable(regs, asic);
    setRomLineMap(savedRemap);

    std::vector<uint8_t> bytes = copyWindow(window, true, romSize);
    CapturedPart& part = out.part;
    if (!id.answered) {
        part.name = "rom";
        // Without a definition no write-enable script opens the chip's ROM
        // write pass-through, so no ID cycle reached the part.
        part.comments.push_back(defined ? "the ROM answers no flash ID: a read-only ROM (EPROM or mask ROM)"
                                        : "no chip definition of vevederu.cfg fits this chip, so the program "
                                          "never reaches its part: written as a read-only ROM holding what "
                                          "the window shows");
        part.image = std::move(bytes);
        return;
    }
    out.wiring = inverted ? "inverted" : id.remap ? "remapped" : "normal";
    const RomDef* known = findRomDef(id.id);
    PartChoice choice = chooseParallelPart(uint8_t(id.id), uint8_t(id.id >> 8),
                                           known != nullptr && known->pageSize != 0,
                                           known != nullptr && known->size != 0 ? known->size : repeatSize(bytes));
    part.name = choice.name;
    part.idOverride = choice.idOverride;
    if (!choice.comment.empty()) part.comments.push_back(choice.comment);
    for (const sim::PageEepromPart& row : sim::pageEepromParts())
        if (row.name == choice.name)
            part.comments.push_back(
                "software data protection cannot be read without a write: the part's default is taken");
    fitToPart(bytes, choice.size, part);
    part.image = std::move(bytes);
}

void captureSerialPart(RegisterAperture regs, RomWindow window, uint32_t romSize, AtiCapture& out) {
    SerialAnswers answers;
    uint8_t status = 0;
    bool ready;
    {
        SavedInstruction instruction(regs);
        // While busy the part answers nothing but its status.
        ready = waitSpiReady(regs, window, instruction, kSerialReadyMs);
        for (uint8_t opcode : kSerialIdOpcodes) {
            SerialAnswer answer{opcode, {}, {}};
            sendSerialIdCommand(regs, instruction, opcode);
            for (int k = 0; k < kSerialIdAnswerBytes; ++k) answer.bytes.push_back(readWindow(window, uint32_t(k)));
            answers.push_back(answer);
        }
        status = readSpiStatus(regs, window, instruction);
        instruction.restore();
    }
    serialFlashIdle(regs);

    std::vector<uint8_t> bytes = copyWindow(window, false, romSize);
    CapturedPart& part = out.part;
    if (!ready) part.comments.push_back("the serial part stayed busy for 5000 ms: its ID answers may be its status");
    bool anyAnswer = false;
    for (const SerialAnswer& answer : answers)
        anyAnswer |= std::any_of(answer.bytes.begin(), answer.bytes.end(), [](uint8_t b) { return b != 0xFF; });
    std::optional<PartChoice> choice;
    if (anyAnswer) choice = chooseSerialPart(answers, repeatSize(bytes), SerialBus::Bytes);
    if (!choice) {
        part.name = "rom";
        part.comments.push_back(anyAnswer ? "the serial part answers its ID commands as no catalogue part can: "
                                            "written as a read-only ROM holding what the window shows"
                                          : "the ROM answers no flash ID: a read-only ROM (EPROM or mask ROM)");
        part.image = std::move(bytes);
        return;
    }
    part.name = choice->name;
    part.idOverride = choice->idOverride;
    if (!choice->comment.empty()) part.comments.push_back(choice->comment);
    part.protectedFlag = (status & blockProtectMask(choice->name)) != 0;
    fitToPart(bytes, choice->size, part);
    part.image = std::move(bytes);
}

}  // namespace

AtiCapture captureAtiCard(const DisplayFunction& f, AsicDef* definition) {
    AtiCapture out;
    const ConfigSnapshot config = saveConfigSpace(f.bus, f.devfn);
    AsicDef none;
    none.detectReg = kNoPresenceTest;
    AsicDef& asic = definition != nullptr ? *definition : none;

    RegisterAperture regs = mapRegisters(f);
    if (regs == 0) {
        restoreConfigSpace(config);
        out.part.comments.push_back("the register aperture could not be mapped: straps and part not read");
        return out;
    }
    RegisterValues saved;
    for (uint32_t offset : touchedRegisters(asic)) saved.emplace_back(offset, readReg(regs, offset));
    out.romType = romTypeOf(regs);
    out.strap = (readReg(regs, 0xE0) >> 16) & 0x0F;
    unmapPhysical(regs);
    restoreConfigSpace(config);

    // The ROM window reaches only as far as the ROM BAR decodes.
    const uint32_t romSize = romBarSize(f.bus, f.devfn);
    const bool savedKind = parallelRom;
    parallelRom = isParallelRomType(out.romType);
    RegisterAperture setupRegs;
    RomWindow window;
    if (const char* message = SetupAccess(f.bus, f.devfn, asic, setupRegs, window, kSetupRead)) {
        out.part.comments.push_back(std::string("the access set-up failed (") + message + "): part not read");
    } else {
        if (parallelRom)
            captureParallelPart(f, asic, definition != nullptr, setupRegs, window, romSize, out);
        else
            captureSerialPart(setupRegs, window, romSize, out);
        SetupAccess(f.bus, f.devfn, asic, setupRegs, window, kSetupRelease);
    }
    parallelRom = savedKind;

    regs = mapRegisters(f);
    if (regs != 0) {
        putRegistersBack(regs, saved);
        unmapPhysical(regs);
    }
    restoreConfigSpace(config);
    return out;
}
