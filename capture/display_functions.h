// The display functions on the PCI bus, as the capture describes them in the
// machine file, and configuration space saved and put back around the work
// on one of them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kAtiVendor = 0x1002;
constexpr uint16_t kNvidiaVendor = 0x10DE;

struct DisplayFunction {
    uint8_t bus = 0;
    uint8_t devfn = 0;  // device << 3 | function
    uint16_t vendor = 0, device = 0;
    uint8_t revision = 0;
    uint32_t classCode = 0;  // base class, sub-class, programming interface
    uint16_t command = 0;
    const char* link = "pci";  // "agp", "pcie" or "pci", as the program's capability walk finds it
    std::string linkComment;   // when that is not what the capability list holds
};

// Every function of base class 03h on buses 0..255, in bus order.
std::vector<DisplayFunction> findDisplayFunctions();

// "bb:dd.f", as machine.toml writes a location.
std::string locationText(uint8_t bus, uint8_t devfn);

// The 256 bytes of a function's configuration space.
struct ConfigSnapshot {
    uint8_t bus = 0, devfn = 0;
    std::array<uint8_t, 256> bytes{};
};
ConfigSnapshot saveConfigSpace(uint8_t bus, uint8_t devfn);
// Writes back every register that no longer holds its saved value; the
// status register is left alone (its bits clear when written with 1).
void restoreConfigSpace(const ConfigSnapshot& saved);

// What the function's expansion ROM BAR decodes, in bytes; 0: no ROM BAR.
// Sized by writing all address bits (the decode enable clear, so the ROM
// answers nowhere meanwhile) and reading them back; the register is put back.
uint32_t romBarSize(uint8_t bus, uint8_t devfn);
