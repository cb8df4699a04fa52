/*
 * Reads one NVIDIA card's straps and EEPROM through its register window. captureNvCard saves
 * configuration space, three registers and the global nvAdapter, and puts them back at the end. In
 * between, choosePart takes the ID answers and the window contents while the PROM pins are on,
 * then picks the catalogue part from those copies alone. The EEPROM calls take no card argument,
 * so nvAdapter must describe this card before the first of them.
 */
#include "capture/nv_capture.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "capture/catalogue_match.h"
#include "hw/pci_bios.h"
#include "hw/physical_memory.h"
#include "hw/platform.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_identify.h"
#include "nv/adapter/nv_adapter.h"

namespace {

constexpr uint32_t kRegisterWindowSize = 0x2000000;  // 32 MB
constexpr uint32_t kPromPinSwitch = 0x1850;
constexpr uint32_t kSerialLines = 0x1204;
constexpr uint32_t kRomStraps = 0x101000;
// Bits 29 and 30: either one set makes the card serial.
constexpr uint32_t kSerialRomStraps = 0x60000000;
// Must stay 128 KB: repeatSize looks for equal halves only at that length.
constexpr uint32_t kNvWindowSize = 0x20000;
// What the capture may change: the memory interface enable, the PROM pin
// switch and the bit-banged lines.
constexpr uint32_t kTouchedRegisters[] = {kPmcEnable, kPromPinSwitch, kSerialLines};

Linear mapRegisterWindow(uint32_t physical) { return mapPhysicalRange(physical, kRegisterWindowSize); }

struct ParallelCodes {
    bool answered;
    uint8_t maker, device;
};

// The JEDEC ID cycles the NVIDIA identification sends; a ROM without ID
// mode shows its array bytes instead.
ParallelCodes readParallelAnswer() {
    // Read before the ID cycles for comparison: an array that starts 55h AAh and still shows 55h
    // AAh afterwards counts as having no ID mode, while a change in either byte counts as an
    // answer.
    const uint8_t arrayMaker = romByte(0), arrayDevice = romByte(1);
    uint8_t maker = 0, device = 0;
    readParallelCodes(maker, device);
    return {maker != arrayMaker || device != arrayDevice, maker, device};
}

// The frames of the NVIDIA identification (15h, then ABh and 90h at the
// addresses 00h 00h 00h and 00h 00h 01h), each read a little further than it
// reads, and the status.
SerialAnswers readSerialAnswers(uint8_t& status) {
    SerialAnswers answers = {
        {0x15, {}, std::vector<uint8_t>(4)},
        {0xAB, {0x00, 0x00, 0x00}, std::vector<uint8_t>(2)},
        {0x90, {0x00, 0x00, 0x00}, std::vector<uint8_t>(2)},
        {0x90, {0x00, 0x00, 0x01}, std::vector<uint8_t>(2)},
    };
    spiBegin();
    for (SerialAnswer& answer : answers) {
        spiSelect();
        if (answer.sent.empty())
            spiSendByte(answer.opcode);
        else
            sendAddressedCommand(answer.opcode, answer.sent.back());
        for (uint8_t& byte : answer.bytes) byte = spiReadByte();
        spiDeselect();
    }
    spiSelect();
    spiSendByte(0x05);
    status = spiReadByte();
    spiDeselect();
    spiEnd();
    return answers;
}

void choosePart(bool serial, NvCapture& out) {
    CapturedPart& part = out.part;
    // On failure the part keeps the name "none" and no image, unlike the "rom" given to an EEPROM
    // that was read but not recognised.
    if (!enablePromPins()) {
        out.pinsStuck = true;
        return;
    }
    ParallelCodes codes{};
    SerialAnswers answers;
    uint8_t status = 0;
    if (serial)
        answers = readSerialAnswers(status);
    else
        codes = readParallelAnswer();
    std::vector<uint8_t> bytes(kNvWindowSize);
    copyRomWindow(bytes.data(), 0, kNvWindowSize);
    disablePromPins();

    std::optional<PartChoice> choice;
    if (serial) {
        // Bytes that are all FFh count as silence and skip the search, which leads to the "rom"
        // part below.
        bool anyAnswer = false;
        for (const SerialAnswer& answer : answers)
            anyAnswer |= std::any_of(answer.bytes.begin(), answer.bytes.end(), [](uint8_t b) { return b != 0xFF; });
        if (anyAnswer) choice = chooseSerialPart(answers, repeatSize(bytes), SerialBus::Bits);
        // With a mask of 0Ch, status 04h means protected and 02h does not. A parallel part leaves
        // the flag unset, so its default applies.
        if (choice) part.protectedFlag = (status & blockProtectMask(choice->name)) != 0;
    } else if (codes.answered) {
        choice = chooseParallelPart(codes.maker, codes.device, false, repeatSize(bytes));
    }
    if (!choice) {
        part.name = "rom";
        part.comments.push_back("the EEPROM answers no ID the catalogue knows: a read-only ROM holding what the "
                                "window shows");
        part.image = std::move(bytes);
        return;
    }
    part.name = choice->name;
    part.idOverride = choice->idOverride;
    if (!choice->comment.empty()) part.comments.push_back(choice->comment);
    // A 64 KB part drops the second half of the 128 KB copy; a part larger than the copy is filled
    // up with 00h.
    bytes.resize(choice->size);
    part.image = std::move(bytes);
}

}  // namespace

NvCapture captureNvCard(const DisplayFunction& f) {
    NvCapture out;
    const ConfigSnapshot config = saveConfigSpace(f.bus, f.devfn);
    pciWriteWord(f.bus, f.devfn, 0x04, uint16_t(f.command | 0x02));
    RegisterAperture regs{mapRegisterWindow(pciReadDword(f.bus, f.devfn, 0x10) & ~0x0Fu)};
    // Only the command register has changed so far, so restoring configuration space undoes
    // everything.
    if (regs == 0) {
        restoreConfigSpace(config);
        out.part.comments.push_back("the register window could not be mapped: straps and EEPROM not read");
        return out;
    }
    std::vector<std::pair<uint32_t, uint32_t>> saved;
    for (uint32_t offset : kTouchedRegisters) saved.emplace_back(offset, readReg(regs, offset));
    out.serial = (readReg(regs, kRomStraps) & kSerialRomStraps) != 0;
    // Taken before the enable bit is forced on below, so it records the card as found.
    out.pfb = (readReg(regs, kPmcEnable) & kPmcEnablePfb) != 0;

    const NvAdapter savedAdapter = nvAdapter;
    nvAdapter = NvAdapter{};
    nvAdapter.busDevFn = uint16_t(f.bus << 8 | f.devfn);
    nvAdapter.deviceId = f.device;
    nvAdapter.regs = regs;
    nvAdapter.serialRom = out.serial;
    // The ROM window answers only while the memory interface is enabled.
    if (!out.pfb) writeReg(regs, kPmcEnable, readReg(regs, kPmcEnable) | kPmcEnablePfb);
    if (identifyEeprom())
        choosePart(out.serial, out);
    else
        out.pinsStuck = true;
    if (out.pinsStuck)
        out.part.comments.push_back("the PROM pins did not switch on: the EEPROM was not read, and the "
                                    "board keeps the fault");
    nvAdapter = savedAdapter;

    // Goes before the unmapping and before configuration space is restored, as the latter may
    // switch off the memory decoding these writes need.
    for (auto [offset, value] : saved)
        if (readReg(regs, offset) != value) writeReg(regs, offset, value);
    unmapPhysical(regs);
    restoreConfigSpace(config);
    return out;
}
