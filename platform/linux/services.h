// The pieces of the Linux platform and the calls between them. Each piece
// keeps its own state and starts over when configure() calls its reset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hw/platform.h"

namespace linux_platform {

// PCI configuration space, one sysfs file a function (domain 0000 only).
struct PciFunction {
    uint8_t bus;
    uint8_t devfn;
};
std::vector<PciFunction> pciFunctions();  // in PCI order
// The function a sysfs folder name "0000:bb:dd.f" stands for; false for any
// other name or domain.
bool pciFunctionOfFolder(const char* name, PciFunction& function);
std::string pciConfigPath(uint8_t bus, uint8_t devfn);
bool pciFunctionExists(uint8_t bus, uint8_t devfn);
// `width` bytes (1, 2 or 4) at `reg`, little-endian. False when the function
// is missing or the kernel refused the access.
bool pciConfigRead(uint8_t bus, uint8_t devfn, unsigned reg, unsigned width, uint32_t& value);
bool pciConfigWrite(uint8_t bus, uint8_t devfn, unsigned reg, unsigned width, uint32_t value);
void closePciConfigFiles();

// Interrupt 1Ah, AH = B1h.
void pciBiosService(platform::Registers& regs);

// Configuration mechanism #1, ports 0CF8h..0CFFh.
bool isConfigMechanismPort(uint16_t port);
uint32_t configMechanismIn(uint16_t port, unsigned width);
void configMechanismOut(uint16_t port, unsigned width, uint32_t value);
void resetConfigMechanism();

// Interrupt 31h.
void dpmiService(platform::Registers& regs);
// True once DPMI 0201h pointed interrupt 10h at FFFF:0000, the reset entry.
bool videoVectorIsRestart();
void resetVectors();

// The memory resource (a BAR or the expansion ROM BAR) of any PCI function
// that holds `physical`, first and last byte; false when none does.
struct PhysicalRange {
    uint64_t first;
    uint64_t last;
};
bool deviceResourceHolding(uint64_t physical, PhysicalRange& range);

// Linear addresses: the first megabyte kept in memory, and the mappings of
// physical memory handed out from 10000000h up.
bool mapPhysical(uint64_t physical, uint32_t size, uint32_t& linear);
bool unmapPhysical(uint32_t linear);
void resetLinearMemory();

// Syncs the disks and has the kernel restart the machine.
void restartMachine();

// Interrupt 10h.
void videoService(platform::Registers& regs);
void resetVideo();

// The keyboard terminal (opened on first use; -1 if none), in raw mode from
// the program's first keyboard call until restoreTerminal().
int keyboardTerminal();
void restoreTerminal();
void releaseKeyboard();

// BIOS byte 417h lock bits shown on the keyboard LEDs.
void showKeyboardLights();
void revertKeyboardLights();
void resetKeyboardLights();

// The lock of one run at a time (Settings::runLock), held from the first
// call until the process ends; false with the stderr line's text when
// another run holds it or it cannot be taken.
bool takeRunLock(std::string& problem);
void releaseRunLock();

// Ownership as last checked.
bool machineOwned();
void resetOwnership();

}  // namespace linux_platform
