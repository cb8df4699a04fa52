// The capability walk that tells a display card on an AGP or PCI Express
// slot, through PCI configuration mechanism #1 (address to CF8h, the byte
// lane at CFCh..CFFh).
#pragma once
#include <cstdint>

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
constexpr uint8_t kAgpCapability = 0x02;
constexpr uint8_t kPciExpressCapability = 0x10;
// Capabilities are dword-aligned in the 192 bytes above the header, so a
// list longer than this loops back on itself.
constexpr int kMaxCapabilities = 48;

// The mechanism #1 address of a function's configuration register 0.
constexpr uint32_t configAddress(uint8_t bus, uint8_t devfn) {
    return 0x80000000u + uint32_t(bus) * 0x10000u + uint32_t(devfn) * 0x100u;
}

// The byte at data port `dataPort` once `address` is in the address port.
uint8_t configByte(uint32_t address, uint16_t dataPort);

// The AGP or PCI Express capability the walk finds (kAgpCapability or
// kPciExpressCapability), 0 when it finds neither. The walk starts at the
// pointer at 34h whatever the status register says, so a function without a
// list starts at offset 0.
uint8_t slotCapabilityOf(uint32_t address);
