// What a machine file describes, as the loader (sim/machine_file.*) fills it
// in: the PC's privilege and keyboard, and each card with its PCI place, IDs,
// base addresses and chip. The board's models are built from these records.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chips/chip_config.h"

namespace sim {

// The one-line report of a bad machine file; what() is "FILE:LINE: problem".
class MachineFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failMachineFile(const std::string& source, unsigned line, const std::string& problem);

struct PciLocation {
    uint8_t bus = 0, device = 0, function = 0;
    uint8_t devfn() const { return static_cast<uint8_t>(device << 3 | function); }
    uint16_t busDevFn() const { return static_cast<uint16_t>(bus << 8 | devfn()); }
    std::string text() const;  // "01:00.0"
};

enum class Link { Agp, Pcie, Pci };
enum class ChipKind { Plain, Ati, Nv };

struct CardDescription {
    unsigned line = 0;  // the [[card]] header
    PciLocation at;
    unsigned atLine = 0;
    uint16_t vendor = 0, device = 0;
    uint8_t revision = 0;
    uint32_t classCode = 0x030000;
    uint16_t command = 0x0007;
    Link link = Link::Agp;
    // Base addresses as written; unset ones are assigned by the machine.
    std::array<std::optional<uint32_t>, 6> bars;
    std::array<unsigned, 6> barLines{};
    std::optional<uint32_t> romBar;
    unsigned romBarLine = 0;

    ChipKind kind = ChipKind::Plain;
    AtiChipConfig ati;
    NvChipConfig nv;
    uint64_t powerCut = 0;  // 0 = never
    // The signal the run receives after signalAfter bus writes (0 = never).
    int faultSignal = 0;
    uint64_t signalAfter = 0;
};

struct MachineDescription {
    std::string sourceName;  // the machine file as given, for messages
    unsigned privilege = 0;
    uint8_t keyboardLocks = 0;  // lock keys on at power-up, as bits 4..6 of the shift byte (417h)
    std::vector<CardDescription> cards;  // in file order
};

}  // namespace sim
