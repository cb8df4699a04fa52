// Identification of the serial part behind the controller: its answers to
// the Atmel ID read (15h) and the signature read (ABh) override the straps.
#include <cstddef>

#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/flash/serial/serial_time_limits.h"
#include "hw/platform.h"

namespace {

// Atmel AT25F parts answer 15h with their maker code first.
constexpr uint8_t kAtmelMaker = 0x1F;
constexpr unsigned kAtmelRomType = 9;  // "AT25F512"

constexpr int kAnyDevice = -1;
constexpr int kStrapType = -1;  // the straps' ROM type stands

// Answers to ABh: byte 3 of the response, and for makers with a device
// column byte 4. Rows of one maker are tried in order; the first fits.
struct SignatureRow {
    uint8_t maker;
    int device;   // kAnyDevice: byte 4 not looked at
    int romType;  // kStrapType: unchanged
};

constexpr SignatureRow kSignatureRows[] = {
    {.maker = 0x9D, .device = 0x7B, .romType = 10},  // "Pm25LV512"
    {.maker = 0x9D, .device = 0x7C, .romType = 15},  // "Pm25LV010"
    {.maker = 0x9D, .device = kAnyDevice, .romType = 13},
    {.maker = 0xBF, .device = 0x48, .romType = 7},  // "SST 25VF512"
    {.maker = 0xBF, .device = kAnyDevice, .romType = kStrapType},
    {.maker = 0x00, .device = kAnyDevice, .romType = 12},  // ST M25P05: signature 05h, no maker
};

bool makerHasDeviceRows(uint8_t maker) {
    for (const SignatureRow& row : kSignatureRows)
        if (row.maker == maker && row.device != kAnyDevice) return true;
    return false;
}

// Response bytes 0..2 are clocked out during the three dummy bytes that
// follow ABh; the ID starts at byte 3.
unsigned romTypeForSignature(RomWindow window, unsigned strapType) {
    readWindow(window, 0);
    readWindow(window, 1);
    readWindow(window, 2);
    uint8_t maker = readWindow(window, 3);
    int device = makerHasDeviceRows(maker) ? readWindow(window, 4) : kAnyDevice;
    for (const SignatureRow& row : kSignatureRows) {
        if (row.maker != maker) continue;
        if (row.device != kAnyDevice && row.device != device) continue;
        return row.romType == kStrapType ? strapType : unsigned(row.romType);
    }
    return strapType;
}

}  // namespace

SerialIdentity identifySerialFlash(RegisterAperture regs, RomWindow window, unsigned romType) {
    SavedInstruction instruction(regs);
    sendSerialIdCommand(regs, instruction, kOpReadIdAtmel);
    if (readWindow(window, 0) == kAtmelMaker) {
        romType = kAtmelRomType;
    } else {
        sendSerialIdCommand(regs, instruction, kOpReadIdSignature);
        romType = romTypeForSignature(window, romType);
    }
    if (!waitSpiReady(regs, window, instruction, kSerialIdentifyReadyLimitMs)) {
        instruction.restore();
        return {romType, false};
    }
    instruction.restore();
    serialFlashIdle(regs);
    return {romType, true};
}
