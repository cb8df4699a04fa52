// PCI configuration access through the PC BIOS (interrupt 1Ah, AH = B1h).
// A failed read returns all ones, which also marks an empty slot.
#pragma once
#include <cstdint>

uint8_t pciReadByte(uint8_t bus, uint8_t devfn, uint16_t reg);
uint16_t pciReadWord(uint8_t bus, uint8_t devfn, uint16_t reg);
uint32_t pciReadDword(uint8_t bus, uint8_t devfn, uint16_t reg);
void pciWriteByte(uint8_t bus, uint8_t devfn, uint16_t reg, uint8_t value);
void pciWriteWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t value);
void pciWriteDword(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value);
