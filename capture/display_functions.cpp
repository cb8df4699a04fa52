/*
 * Finds display functions by walking the bus, device and function numbers, and brackets later work
 * on one of them with a saved copy of its configuration space. The link of a function is worked
 * out twice, from the standard capability list and from slotCapabilityOf, and a result of the
 * second wins. A caller must take the snapshot before it changes a register, because restoring
 * compares the registers with that copy and writes back the differences.
 */
#include "capture/display_functions.h"

#include <cstdio>

#include "hw/pci_bios.h"
#include "hw/slot_capability.h"

namespace {

constexpr uint8_t kDisplayClass = 0x03;
constexpr uint16_t kCapabilityListFlag = 0x10;  // status register bit 4

const char* linkOf(uint8_t id) { return id == kAgpCapability ? "agp" : id == kPciExpressCapability ? "pcie" : nullptr; }

// The capability list as the status register announces it.
const char* listedLink(uint8_t bus, uint8_t devfn) {
    if ((pciReadWord(bus, devfn, 0x06) & kCapabilityListFlag) == 0) return "pci";
    // The two low bits of a capability pointer are reserved, so 53h means 50h. A pointer below
    // 40h, including the closing 0, ends the walk, and the step limit ends a list that loops.
    uint8_t pointer = pciReadByte(bus, devfn, 0x34) & 0xFC;
    for (int walked = 0; pointer >= 0x40 && walked < kMaxCapabilities; ++walked) {
        if (const char* link = linkOf(pciReadByte(bus, devfn, pointer))) return link;
        pointer = pciReadByte(bus, devfn, uint16_t(pointer + 1)) & 0xFC;
    }
    return "pci";
}

void addIfDisplay(uint8_t bus, uint8_t devfn, std::vector<DisplayFunction>& found) {
    if (pciReadByte(bus, devfn, 0x0B) != kDisplayClass) return;
    DisplayFunction f;
    f.bus = bus;
    f.devfn = devfn;
    f.vendor = pciReadWord(bus, devfn, 0x00);
    f.device = pciReadWord(bus, devfn, 0x02);
    f.revision = pciReadByte(bus, devfn, 0x08);
    // Register 08h holds the revision in its lowest byte: 030000A1h gives class 030000h.
    f.classCode = pciReadDword(bus, devfn, 0x08) >> 8;
    f.command = pciReadWord(bus, devfn, 0x04);
    f.link = listedLink(bus, devfn);
    // The simulator's cards always have a list, so the program's view is
    // what the machine file must keep.
    const char* walked = linkOf(slotCapabilityOf(configAddress(bus, devfn)));
    // A walk that finds nothing leaves the listed link in place.
    if (walked != nullptr && std::string(walked) != f.link) {
        f.linkComment = std::string("the capability list holds no ") + walked +
                        " capability, but the program's capability walk (from the pointer at 34h) takes a "
                        "byte of the header for one: written as \"" + walked + "\" so that it answers alike";
        f.link = walked;
    }
    found.push_back(f);
}

}  // namespace

std::vector<DisplayFunction> findDisplayFunctions() {
    std::vector<DisplayFunction> found;
    for (int bus = 0; bus < 256; ++bus) {
        for (int device = 0; device < 32; ++device) {
            uint8_t first = uint8_t(device << 3);
            if (pciReadWord(uint8_t(bus), first, 0x00) == 0xFFFF) continue;
            // Some single-function devices answer at all eight function numbers, so without this
            // bit one card could be listed eight times.
            bool multiFunction = (pciReadByte(uint8_t(bus), first, 0x0E) & 0x80) != 0;
            for (int function = 0; function < (multiFunction ? 8 : 1); ++function) {
                uint8_t devfn = uint8_t(first | function);
                // Function numbers may have gaps, so a missing one does not end the loop.
                if (function != 0 && pciReadWord(uint8_t(bus), devfn, 0x00) == 0xFFFF) continue;
                addIfDisplay(uint8_t(bus), devfn, found);
            }
        }
    }
    return found;
}

std::string locationText(uint8_t bus, uint8_t devfn) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%02X.%X", bus, devfn >> 3, devfn & 7);
    return text;
}

ConfigSnapshot saveConfigSpace(uint8_t bus, uint8_t devfn) {
    ConfigSnapshot saved;
    saved.bus = bus;
    saved.devfn = devfn;
    for (uint16_t reg = 0; reg < 256; reg += 4) {
        uint32_t value = pciReadDword(bus, devfn, reg);
        // Low byte first, so bytes[n] is register n: 10DEh at 00h is stored as DEh, 10h.
        for (int i = 0; i < 4; ++i) saved.bytes[reg + i] = uint8_t(value >> (8 * i));
    }
    return saved;
}

void restoreConfigSpace(const ConfigSnapshot& saved) {
    ConfigSnapshot now = saveConfigSpace(saved.bus, saved.devfn);
    // The command register last: memory decoding goes off only once the
    // addresses are back.
    for (uint16_t reg = 8; reg < 256; reg += 4) {
        uint32_t value = 0, current = 0;
        for (int i = 0; i < 4; ++i) {
            value |= uint32_t(saved.bytes[reg + i]) << (8 * i);
            current |= uint32_t(now.bytes[reg + i]) << (8 * i);
        }
        if (value != current) pciWriteDword(saved.bus, saved.devfn, reg, value);
    }
    uint16_t command = uint16_t(saved.bytes[4] | saved.bytes[5] << 8);
    // A word write keeps the status half of this dword out of the transfer.
    if (command != uint16_t(now.bytes[4] | now.bytes[5] << 8)) pciWriteWord(saved.bus, saved.devfn, 4, command);
}

uint32_t romBarSize(uint8_t bus, uint8_t devfn) {
    constexpr uint16_t kRomBar = 0x30;
    constexpr uint32_t kAddressBits = 0xFFFFF800;
    const uint32_t saved = pciReadDword(bus, devfn, kRomBar);
    pciWriteDword(bus, devfn, kRomBar, kAddressBits);
    const uint32_t decoded = pciReadDword(bus, devfn, kRomBar) & kAddressBits;
    pciWriteDword(bus, devfn, kRomBar, saved);
    // For FFFF0000h read back, the complement plus one is 00010000h, and the AND leaves 10000h, 64
    // KB. A reading of 0 gives 0.
    return decoded & (~decoded + 1);  // the lowest address bit it decodes
}
