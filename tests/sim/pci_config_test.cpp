// PCI configuration space as the machine presents it: mechanism #1 and the
// PCI BIOS (interrupt 1Ah) on the same registers, capability lists by link,
// BAR sizing, empty slots and the BIOS failure codes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "test_card.h"

namespace {

using platform::Registers;
using simtest::testMachine;

// Checks what a program sees in PCI configuration space when a machine is built from the text in
// kBus. Each test makes its machine with testMachine, reaches registers through the ports
// (mechanismRead, mechanismWrite) or through interrupt 1Ah (bios and the helpers built on it), and
// compares the results with literal values. Many of these follow from the keys below or from the
// range sizes TestCard reports, so a change to either has to be carried into the tables.
constexpr const char* kBus = R"(
[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
revision = 0x12
command = 0x0003
link = "agp"
bar0 = 0xE0000000
bar1 = 0xD000
bar2 = 0xE8000000
rom_bar = 0xE8020000
[card.ati]
flash = "none"

[[card]]
at = "02:00.0"
vendor = 0x1002
device = 0x5B60
link = "pcie"
[card.ati]

[[card]]
at = "03:00.0"
vendor = 0x5333
device = 0x8811
link = "pci"

[[card]]
at = "04:00.0"
vendor = 0x8086
device = 0x2448
class = 0x060400

[[card]]
at = "04:00.1"
vendor = 0x1002
device = 0x5159
class = 0x038000
[card.ati]
)";

// Builds the value for the address register: enable bit 31, then bus, device, function and double
// word. The low two bits of reg are cleared here and travel in the data port number. Bus 4, device
// 0, function 1, register 0Eh gives 8004010Ch.
uint32_t address(int bus, int device, int function, int reg) {
    return 0x80000000u | bus << 16 | device << 11 | function << 8 | (reg & 0xFC);
}

// devfn packs the device above three function bits, so 08h is device 1, function 0. A word read of
// register 02h selects double word 00h and then reads port CFEh.
uint32_t mechanismRead(sim::Machine& machine, int bus, int devfn, int reg, int bytes) {
    machine.out(0xCF8, 4, address(bus, devfn >> 3, devfn & 7, reg));
    return machine.in(static_cast<uint16_t>(0xCFC + (reg & 3)), bytes);
}

void mechanismWrite(sim::Machine& machine, int bus, int devfn, int reg, int bytes, uint32_t value) {
    machine.out(0xCF8, 4, address(bus, devfn >> 3, devfn & 7, reg));
    machine.out(static_cast<uint16_t>(0xCFC + (reg & 3)), bytes, value);
}

Registers bios(sim::Machine& machine, uint16_t ax, uint16_t bx, uint16_t di, uint32_t ecx = 0) {
    Registers regs;
    regs.eax = ax;
    regs.ebx = bx;
    regs.edi = di;
    regs.ecx = ecx;
    machine.intCall(0x1A, regs);
    return regs;
}

// Picks the function by width and checks on the way that the call succeeded. ECX goes in as
// DEADBEEFh to show which bits the call replaces: a byte read of 12h must leave DEADBE12h, and 12h
// is returned.
uint32_t biosRead(sim::Machine& machine, int bus, int devfn, int reg, int bytes) {
    uint16_t function = bytes == 1 ? 0xB108 : bytes == 2 ? 0xB109 : 0xB10A;
    Registers regs = bios(machine, function, static_cast<uint16_t>(bus << 8 | devfn), static_cast<uint16_t>(reg),
                          0xDEADBEEF);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ((regs.eax >> 8) & 0xFF, 0u);
    uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    EXPECT_EQ(regs.ecx & ~mask, 0xDEADBEEF & ~mask) << "bits above the result must be kept";
    return regs.ecx & mask;
}

void biosWrite(sim::Machine& machine, int bus, int devfn, int reg, int bytes, uint32_t value) {
    uint16_t function = bytes == 1 ? 0xB10B : bytes == 2 ? 0xB10C : 0xB10D;
    Registers regs = bios(machine, function, static_cast<uint16_t>(bus << 8 | devfn), static_cast<uint16_t>(reg), value);
    EXPECT_FALSE(regs.carry);
}

struct ReadCase {
    int reg, bytes;
    uint32_t expected;
};

// Views of the card at 01:00.0. Registers are little-endian, so vendor 1002h gives 10h at offset
// 1, and status 0010h is the upper half of the double word at 04h. BAR1 reads D001h because bit 0
// marks an I/O range.
const ReadCase kReads[] = {
    {0x00, 4, 0x51591002}, {0x00, 2, 0x1002},     {0x02, 2, 0x5159},     {0x01, 1, 0x10},
    {0x04, 2, 0x0003},     {0x06, 2, 0x0010},     {0x04, 4, 0x00100003}, {0x08, 1, 0x12},
    {0x09, 1, 0x00},       {0x0A, 2, 0x0300},     {0x0B, 1, 0x03},       {0x08, 4, 0x03000012},
    {0x0E, 1, 0x00},       {0x10, 4, 0xE0000000}, {0x14, 4, 0x0000D001}, {0x18, 4, 0xE8000000},
    {0x1C, 4, 0x00000000}, {0x30, 4, 0xE8020000}, {0x34, 1, 0x50},       {0x3D, 1, 0x01},
};

TEST(PciConfiguration, MechanismOneAndBiosReadTheSameRegistersAtEveryWidth) {
    auto machine = testMachine(kBus);
    for (const ReadCase& c : kReads) {
        EXPECT_EQ(mechanismRead(*machine, 1, 0, c.reg, c.bytes), c.expected) << "reg " << c.reg << " width " << c.bytes;
        EXPECT_EQ(biosRead(*machine, 1, 0, c.reg, c.bytes), c.expected) << "reg " << c.reg << " width " << c.bytes;
    }
}

struct WriteCase {
    const char* what;
    int reg, bytes;
    uint32_t value;
    uint32_t dwordAfter;  // configuration double word at reg & FCh
};

// The results show the write masks. BAR0 covers 64 KB, so E1234567h keeps its upper 16 bits; the
// I/O range covers 256 bytes, so C0FFh becomes C000h plus the fixed bit 0. A word of FFFFh to the
// ROM register changes bit 0 alone, since its base begins at bit 16.
const WriteCase kWrites[] = {
    {"command word", 0x04, 2, 0x0007, 0x00100007},
    {"IDs are read-only", 0x00, 4, 0xFFFFFFFF, 0x51591002},
    {"class and revision are read-only", 0x08, 4, 0xFFFFFFFF, 0x03000012},
    {"cache line size", 0x0C, 1, 0x10, 0x00000010},
    {"memory BAR keeps its low 4 bits and its size", 0x10, 4, 0xE1234567, 0xE1230000},
    {"I/O BAR keeps bit 0", 0x14, 4, 0x0000C0FF, 0x0000C001},
    {"ROM enable by byte", 0x30, 1, 0x01, 0xE8020001},
    {"ROM register word write", 0x30, 2, 0xFFFF, 0xE8020001},
    {"chip register area keeps writes", 0x80, 4, 0xA5A55AA5, 0xA5A55AA5},
    {"capability ID is read-only", 0x58, 1, 0xFF, 0x00200002},
    {"AGP command takes its own bits", 0x60, 4, 0xFFFFFFFF, 0xFF000307},
    {"capability pointer is read-only", 0x34, 1, 0x00, 0x00000050},
};

TEST(PciConfiguration, WritesKeepOnlyTheImplementedBits) {
    for (bool throughBios : {false, true}) {
        for (const WriteCase& c : kWrites) {
            // A new machine for each row keeps writes apart: the ROM byte row would otherwise
            // leave bit 0 set for the ROM word row after it.
            auto machine = testMachine(kBus);
            if (throughBios) biosWrite(*machine, 1, 0, c.reg, c.bytes, c.value);
            else mechanismWrite(*machine, 1, 0, c.reg, c.bytes, c.value);
            EXPECT_EQ(mechanismRead(*machine, 1, 0, c.reg & 0xFC, 4), c.dwordAfter)
                << c.what << (throughBios ? " (BIOS)" : " (mechanism #1)");
        }
    }
}

TEST(PciConfiguration, SizingABarReadsBackItsSizeMask) {
    struct SizeCase {
        int reg;
        uint32_t mask;
    };
    // A range size is the mask without its flag bits, inverted, plus one: FFFFFF01h becomes
    // FFFFFF00h and so 100h bytes. The sizes are those of TestCard::barShape and romSize; ranges
    // it lacks read 0.
    const SizeCase atiCard[] = {{0x10, 0xFFFF0000}, {0x14, 0xFFFFFF01}, {0x18, 0xFFFFF000}, {0x1C, 0},
                                {0x20, 0},          {0x24, 0},          {0x30, 0xFFFF0001}};
    auto machine = testMachine(kBus);
    for (const SizeCase& c : atiCard) {
        uint32_t saved = mechanismRead(*machine, 1, 0, c.reg, 4);
        mechanismWrite(*machine, 1, 0, c.reg, 4, 0xFFFFFFFF);
        EXPECT_EQ(mechanismRead(*machine, 1, 0, c.reg, 4), c.mask) << "reg " << c.reg;
        mechanismWrite(*machine, 1, 0, c.reg, 4, saved);
        EXPECT_EQ(mechanismRead(*machine, 1, 0, c.reg, 4), saved) << "reg " << c.reg;
    }
    for (int reg : {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x30}) {
        mechanismWrite(*machine, 3, 0, reg, 4, 0xFFFFFFFF);
        EXPECT_EQ(mechanismRead(*machine, 3, 0, reg, 4), 0u) << "a plain function has no ranges, reg " << reg;
    }
}

// Walks the list the way a scan does: byte reads through the data ports.
std::vector<std::pair<int, int>> capabilities(sim::Machine& machine, int bus) {
    std::vector<std::pair<int, int>> found;
    int pointer = static_cast<int>(mechanismRead(machine, bus, 0, 0x34, 1));
    // A link that points backwards would make the walk endless, so it stops after 48 entries, the
    // number of double words between 40h and the end of the 256-byte space. An intact list ends at
    // a next pointer of 0.
    while (pointer != 0 && found.size() < 48) {
        found.emplace_back(pointer, mechanismRead(machine, bus, 0, pointer, 1));
        pointer = static_cast<int>(mechanismRead(machine, bus, 0, pointer + 1, 1));
    }
    return found;
}

TEST(PciConfiguration, CapabilityListFollowsTheLink) {
    struct LinkCase {
        const char* link;
        int bus;
        std::vector<std::pair<int, int>> list;  // (offset, ID)
    };
    const LinkCase cases[] = {
        {"agp", 1, {{0x50, 0x01}, {0x58, 0x02}}},
        {"pcie", 2, {{0x50, 0x01}, {0x58, 0x10}}},
        {"pci", 3, {{0x50, 0x01}}},
    };
    auto machine = testMachine(kBus);
    for (const LinkCase& c : cases) {
        EXPECT_EQ(mechanismRead(*machine, c.bus, 0, 0x06, 2) & 0x10, 0x10u) << c.link << ": status bit 4";
        EXPECT_EQ(capabilities(*machine, c.bus), c.list) << c.link;
    }
    // The PCI Express capability of an ATI card is found by its fixed place.
    EXPECT_EQ(biosRead(*machine, 2, 0, 0x58, 1), 0x10u);
}

TEST(PciConfiguration, HeaderTypeMarksADeviceWithSeveralFunctions) {
    auto machine = testMachine(kBus);
    EXPECT_EQ(mechanismRead(*machine, 1, 0x00, 0x0E, 1), 0x00u);
    EXPECT_EQ(mechanismRead(*machine, 4, 0x00, 0x0E, 1), 0x80u);
    EXPECT_EQ(mechanismRead(*machine, 4, 0x01, 0x0E, 1), 0x80u);
}

TEST(PciConfiguration, FindDeviceCountsMatchesInPciOrder) {
    auto machine = testMachine(kBus);
    struct FindCase {
        uint16_t vendor, device, index;
        bool found;
        uint16_t busDevFn;
        uint8_t ah;
    };
    // The same IDs occur at 01:00.0 and 04:00.1, so index 0 gives BX 0100h, index 1 gives 0401h,
    // and index 2 is past the last match. Vendor FFFFh, which an empty slot reads back, gets its
    // own code 83h instead of 86h for not found.
    const FindCase cases[] = {
        {0x1002, 0x5159, 0, true, 0x0100, 0x00},
        {0x1002, 0x5159, 1, true, 0x0401, 0x00},
        {0x1002, 0x5159, 2, false, 0, 0x86},
        {0x1002, 0x5B60, 0, true, 0x0200, 0x00},
        {0x10DE, 0x0040, 0, false, 0, 0x86},
        {0xFFFF, 0x5159, 0, false, 0, 0x83},
    };
    for (const FindCase& c : cases) {
        Registers regs;
        regs.eax = 0xB102;
        regs.ecx = c.device;
        regs.edx = c.vendor;
        regs.esi = c.index;
        machine->intCall(0x1A, regs);
        EXPECT_EQ(regs.carry, !c.found) << std::hex << c.vendor << ":" << c.device << " #" << c.index;
        EXPECT_EQ((regs.eax >> 8) & 0xFF, c.ah);
        if (c.found) {
            EXPECT_EQ(regs.ebx & 0xFFFF, c.busDevFn);
        }
        EXPECT_EQ(regs.ecx & 0xFFFF, c.device) << "CX comes back unchanged";
    }
    Registers byClass;
    byClass.eax = 0xB103;
    byClass.ecx = 0x038000;
    machine->intCall(0x1A, byClass);
    EXPECT_FALSE(byClass.carry);
    EXPECT_EQ(byClass.ebx & 0xFFFF, 0x0401u);
}

TEST(PciConfiguration, BiosFailureCodes) {
    struct FailureCase {
        uint16_t ax, di;
        uint8_t ah;
        bool carry;
    };
    // Code 87h rejects a register beyond FFh or one not aligned to the access width, 81h an
    // unknown function. Register 100h has to be refused before it is narrowed to a byte, or it
    // would pass as register 0. The last two rows are accepted neighbours of refused ones.
    const FailureCase cases[] = {
        {0xB108, 0x100, 0x87, true},  // register beyond the space
        {0xB109, 0x003, 0x87, true},  // word at an odd register
        {0xB10A, 0x002, 0x87, true},  // double word not aligned
        {0xB10A, 0x031, 0x87, true},
        {0xB10C, 0x005, 0x87, true},
        {0xB10D, 0x101, 0x87, true},
        {0xB1FF, 0x000, 0x81, true},  // no such function
        {0xB109, 0x002, 0x00, false},
        {0xB10B, 0x0FF, 0x00, false},
    };
    auto machine = testMachine(kBus);
    for (const FailureCase& c : cases) {
        Registers regs = bios(*machine, c.ax, 0x0100, c.di);
        EXPECT_EQ((regs.eax >> 8) & 0xFF, c.ah) << std::hex << c.ax << " DI=" << c.di;
        EXPECT_EQ(regs.carry, c.carry) << std::hex << c.ax << " DI=" << c.di;
        EXPECT_EQ(regs.eax & 0xFF, c.ax & 0xFFu) << "AL is kept";
    }
    Registers check = bios(*machine, 0xB101, 0, 0);
    EXPECT_FALSE(check.carry);
    EXPECT_EQ(check.eax & 0xFFFF, 0x0001u) << "AH 0, mechanism #1";
    EXPECT_EQ(check.edx, 0x20494350u);
    EXPECT_EQ(check.ecx & 0xFF, 4u) << "last bus";
}

TEST(PciConfiguration, EmptySlotsReadAllOnes) {
    auto machine = testMachine(kBus);
    struct Slot {
        int bus, devfn;
    };
    // The slots are empty in different ways: an unused bus, an unused device, function 1 of a
    // single-function card, function 2 beside two that exist, and a bus past the last.
    for (Slot slot : {Slot{0, 0}, Slot{1, 0x08}, Slot{1, 0x01}, Slot{4, 0x02}, Slot{0x1E, 0xFF}}) {
        EXPECT_EQ(mechanismRead(*machine, slot.bus, slot.devfn, 0, 4), 0xFFFFFFFFu);
        EXPECT_EQ(mechanismRead(*machine, slot.bus, slot.devfn, 0x0B, 1), 0xFFu);
        // The BIOS does not report an empty slot as an error: biosRead also expects carry clear,
        // so a caller must recognise the slot by its FFFFh vendor.
        EXPECT_EQ(biosRead(*machine, slot.bus, slot.devfn, 0, 2), 0xFFFFu);
        biosWrite(*machine, slot.bus, slot.devfn, 0x04, 2, 0x0007);
        EXPECT_EQ(biosRead(*machine, slot.bus, slot.devfn, 0x04, 2), 0xFFFFu);
    }
    // Without the enable bit the data ports answer nothing.
    machine->out(0xCF8, 4, 0x00010000);
    // The address still names the card at 01:00.0, but with bit 31 clear it is not selected; the
    // address register itself reads back as written.
    EXPECT_EQ(machine->in(0xCFC, 4), 0xFFFFFFFFu);
    EXPECT_EQ(machine->in(0xCF8, 4), 0x00010000u);
    // Only double words reach the address register.
    machine->out(0xCF8, 4, address(1, 0, 0, 0));
    // If this byte were taken as the whole register, the enable bit would go and the last read
    // would give FFFFh instead of the vendor.
    machine->out(0xCF8, 1, 0x00);
    EXPECT_EQ(machine->in(0xCF8, 4), address(1, 0, 0, 0));
    EXPECT_EQ(machine->in(0xCFC, 2), 0x1002u);
}

}  // namespace
