// The EEPROM behind the NVIDIA chip: the PROM pins, the ROM window at
// 300000h of the register space, and the bit-banged serial lines of 1204h.
#pragma once
#include <cstdint>

bool enablePromPins();
bool disablePromPins();

// Copies `count` ROM bytes from `start` with the pins switched around it;
// 0 when `type` is 0 or the pins fail, else `count`.
int readRom(uint8_t type, uint8_t* dest, uint32_t start, uint32_t count);

// `count` bytes of the ROM window from `start`; the caller has the pins enabled.
void copyRomWindow(uint8_t* dest, uint32_t start, uint32_t count);

// One byte of the ROM window; the caller has the pins enabled.
uint8_t romByte(uint32_t n);
void writeRomByte(uint32_t n, uint8_t value);

// One bus cycle of about 1 us: a write of 00h to port EBh.
void ioDelay();

// Serial phase and commands; valid with the pins enabled.
void spiBegin();
void spiEnd();
void spiSelect();
void spiDeselect();
void spiClock();
void spiSendByte(uint8_t b);
uint8_t spiReadByte();
