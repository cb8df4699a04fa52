#include "nv/eeprom/eeprom_identify.h"

#include <cstdio>

#include "hw/refresh_wait.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_types.h"
#include "nv/adapter/nv_adapter.h"

uint8_t eepromType = 0;

void readParallelCodes(uint8_t& maker, uint8_t& device) {
    // JEDEC software ID entry, then the codes at window offsets 0 and 1.
    writeRomByte(0x5555, 0xAA);
    writeRomByte(0x2AAA, 0x55);
    writeRomByte(0x5555, 0x90);
    waitRefreshToggles(1);
    maker = romByte(0);
    device = romByte(1);
    writeRomByte(0x5555, 0xAA);
    writeRomByte(0x2AAA, 0x55);
    writeRomByte(0x5555, 0xF0);
    waitRefreshToggles(1);
}

void sendAddressedCommand(uint8_t opcode, uint8_t low) {
    spiSendByte(opcode);
    spiSendByte(0x00);
    spiSendByte(0x00);
    spiSendByte(low);
}

namespace {

constexpr uint8_t kContinuationCode = 0x7F;
constexpr uint8_t kAtmel = 0x1F;

// The part answers 90h one clock late, so each code is taken one bit later
// in the received stream: seven bits of the first byte and the top bit of
// the second.
uint8_t oneBitLate(uint8_t first, uint8_t second) {
    return static_cast<uint8_t>((first << 1) | (second >> 7));
}

void readSerialCodes(uint8_t& maker, uint8_t& device) {
    spiBegin();
    spiSelect();
    spiSendByte(0x15);
    maker = spiReadByte();
    device = spiReadByte();
    if (maker == kContinuationCode) {
        // The real maker code follows the continuation code, still in the
        // same selected command.
        maker = spiReadByte();
        device = spiReadByte();
        spiEnd();
        return;
    }
    spiDeselect();
    if (maker == kAtmel) {
        spiEnd();
        return;
    }
    spiSelect();
    sendAddressedCommand(0xAB, 0x00);
    maker = spiReadByte();
    device = spiReadByte();
    if (maker == 0xFF) {
        spiDeselect();
        spiSelect();
        sendAddressedCommand(0x90, 0x00);
        const uint8_t b1 = spiReadByte(), b2 = spiReadByte();
        spiDeselect();
        spiSelect();
        sendAddressedCommand(0x90, 0x01);
        const uint8_t b3 = spiReadByte(), b4 = spiReadByte();
        maker = oneBitLate(b1, b2);
        device = oneBitLate(b3, b4);
    }
    // Parts that answer ABh with their one-byte signature are looked up in
    // the 20h group.
    if (maker != 0xBF && maker != 0x9D)
        maker = 0x20;
    spiDeselect();
    spiEnd();
}

}  // namespace

bool identifyEeprom() {
    eepromType = 0;
    if (!enablePromPins())
        return false;
    uint8_t maker = 0, device = 0;
    if (nvAdapter.serialRom)
        readSerialCodes(maker, device);
    else
        readParallelCodes(maker, device);
    disablePromPins();

    std::printf("EEPROM man.ID,devcode ");
    std::printf("(%02X,", maker);
    std::printf("%02X) : ", device);
    const EepromTypeRow* row = findEepromType(maker, device);
    if (row == nullptr) {
        std::printf("Supported EEPROM not found.\n");
        return true;
    }
    std::printf("%s", row->text);
    eepromType = row->type;
    return true;
}
