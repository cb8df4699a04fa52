#include "nv/eeprom/eeprom_access.h"

#include <cstdio>

#include "hw/physical_memory.h"
#include "hw/platform.h"
#include "nv/adapter/nv_adapter.h"

namespace {

constexpr uint32_t kPromPinSwitch = 0x1850;
constexpr uint32_t kSerialLines = 0x1204;
constexpr uint32_t kRomWindow = 0x300000;

constexpr uint32_t kDrive = 0x01;
constexpr uint32_t kChipSelectHigh = 0x02;
constexpr uint32_t kClock = 0x04;
constexpr uint32_t kDataOut = 0x08;
constexpr uint32_t kDataIn = 0x10;

// Every change of the lines is a read-modify-write followed by a read-back,
// so the write has reached the chip before the next edge.
uint32_t setLines(uint32_t value) {
    nvWriteRegister(kSerialLines, value);
    return nvReadRegister(kSerialLines);
}

}  // namespace

bool enablePromPins() {
    nvWriteRegister(kPromPinSwitch, 0);
    if (nvReadRegister(kPromPinSwitch) != 0) {
        std::printf("Error: Could not enable the PROM pins!\n");
        return false;
    }
    return true;
}

bool disablePromPins() {
    nvWriteRegister(kPromPinSwitch, 1);
    return true;
}

int readRom(uint8_t type, uint8_t* dest, uint32_t start, uint32_t count) {
    if (type == 0)
        return 0;
    if (!enablePromPins())
        return 0;
    copyRomWindow(dest, start, count);
    if (!disablePromPins())
        return 0;
    return static_cast<int>(count);
}

void copyRomWindow(uint8_t* dest, uint32_t start, uint32_t count) {
    platform::readBlock(nvAdapter.regs + kRomWindow + start, dest, count);
}

uint8_t romByte(uint32_t n) { return readRegByte(nvAdapter.regs, kRomWindow + n); }

void writeRomByte(uint32_t n, uint8_t value) { writeRegByte(nvAdapter.regs, kRomWindow + n, value); }

void ioDelay() { platform::outByte(0xEB, 0x00); }

void spiBegin() {
    uint32_t lines = nvReadRegister(kSerialLines);
    lines = (lines | kDrive | kChipSelectHigh) & ~kClock;
    setLines(lines);
}

void spiEnd() { setLines(nvReadRegister(kSerialLines) & ~kDrive); }

void spiSelect() {
    setLines(nvReadRegister(kSerialLines) & ~kChipSelectHigh);
    ioDelay();
}

void spiDeselect() {
    ioDelay();
    setLines(nvReadRegister(kSerialLines) | kChipSelectHigh);
    ioDelay();
}

void spiClock() {
    const uint32_t high = nvReadRegister(kSerialLines) | kClock;
    setLines(high);
    // A read of NV_PMC_ENABLE lets the edge settle on the board's lines.
    nvReadRegister(kPmcEnable);
    nvWriteRegister(kSerialLines, high & ~kClock);
    nvReadRegister(kSerialLines);
    nvReadRegister(kPmcEnable);
}

void spiSendByte(uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
        uint32_t lines = nvReadRegister(kSerialLines);
        lines = ((b >> bit) & 1) ? (lines | kDataOut) : (lines & ~kDataOut);
        setLines(lines);
        spiClock();
    }
}

uint8_t spiReadByte() {
    uint8_t value = 0;
    for (int bit = 7; bit >= 0; --bit) {
        // The part shifts its next bit out after the falling edge, so the
        // bit is sampled before the clock pulse.
        if (nvReadRegister(kSerialLines) & kDataIn)
            value |= static_cast<uint8_t>(1u << bit);
        spiClock();
    }
    return value;
}
