// Physical addresses and ports as the cards decode them at each access, and
// the DPMI mappings that are only windows onto them.
#include <gtest/gtest.h>

#include "test_card.h"

namespace {

using platform::Registers;
using simtest::TestCard;
using simtest::testCard;
using simtest::testMachine;

// Every range of the card placed, memory and I/O decoding on.
constexpr const char* kPlacedCard = R"(
[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
command = 0x0003
bar0 = 0xE0000000
bar1 = 0xD000
bar2 = 0xE8000000
rom_bar = 0xE8020000
[card.ati]
)";

// Outcome of a mapping call: `linear` has a meaning only when `ok` is true, and `ax` is the error
// code when it is false.
struct Map {
    bool ok;
    uint32_t linear;
    uint16_t ax;
};

// DPMI function 0800h takes 32-bit values as pairs of 16-bit registers: the physical address in
// BX:CX and the size in SI:DI. E0000123h goes in as BX = E000h, CX = 0123h, and the linear address
// comes back in BX:CX, hence the masks.
Map dpmiMap(sim::Machine& machine, uint32_t physical, uint32_t size) {
    Registers regs;
    regs.eax = 0x0800;
    regs.ebx = physical >> 16;
    regs.ecx = physical & 0xFFFF;
    regs.esi = size >> 16;
    regs.edi = size & 0xFFFF;
    machine.intCall(0x31, regs);
    return {!regs.carry, (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF), static_cast<uint16_t>(regs.eax)};
}

// Function 0801h takes in BX:CX the linear address that the mapping call returned, and carry
// reports a refusal.
bool dpmiFree(sim::Machine& machine, uint32_t linear) {
    Registers regs;
    regs.eax = 0x0801;
    regs.ebx = linear >> 16;
    regs.ecx = linear & 0xFFFF;
    machine.intCall(0x31, regs);
    return !regs.carry;
}

// Writes straight to the configuration space of the card at 01:00.0, without going through INT
// 1Ah. `reg` is narrowed to a byte, so it must be from 0 to 0xFF.
void writeConfig(sim::Machine& machine, int reg, int bytes, uint32_t value) {
    machine.pci().write(1, 0, static_cast<uint8_t>(reg), bytes, value);
}

TEST(PhysicalMap, AccessesReachTheCardAsRangeOffsetAndWidth) {
    auto machine = testMachine(kPlacedCard);
    TestCard& card = testCard(*machine, 0);
    Map bar0 = dpmiMap(*machine, 0xE0000000, 0x20000);
    ASSERT_TRUE(bar0.ok);
    machine->writeLinear(bar0.linear + 0x10, 4, 0x11223344);
    // Values are little-endian: the word two bytes into 11223344h is its upper half, 1122h. In the
    // same way, byte 1 of CAFEF00Dh is F0h.
    EXPECT_EQ(machine->readLinear(bar0.linear + 0x12, 2), 0x1122u);
    machine->out(0xD0E0, 4, 0xCAFEF00D);
    EXPECT_EQ(machine->in(0xD0E1, 1), 0xF0u);
    Map rom = dpmiMap(*machine, 0xE8020000, 0x20000);
    ASSERT_TRUE(rom.ok);
    // Bit 0 of register 30h enables the ROM. Writing just the low byte leaves the base address in
    // the upper bytes alone. The mapping was made before the enable and needs no renewal.
    writeConfig(*machine, 0x30, 1, 0x01);
    // ROM byte n holds n * 7 + 1, cut to a byte, so offset 3 reads 22, the value in the last log
    // entry.
    EXPECT_EQ(machine->readLinear(rom.linear + 3, 1), (3u * 7 + 1) & 0xFF);
    const std::vector<TestCard::Access> expected = {
        {0, 0x10, 4, true, 0x11223344}, {0, 0x12, 2, false, 0x1122},   {1, 0xE0, 4, true, 0xCAFEF00D},
        {1, 0xE1, 1, false, 0xF0},      {sim::CardDevice::kRom, 3, 1, false, 22},
    };
    // The whole log is compared, so an extra access, such as one caused by mapping or by a
    // configuration write, would fail here as well.
    EXPECT_EQ(card.log, expected);
}

TEST(PhysicalMap, DecodingFollowsTheCommandRegisterAndRomEnable) {
    // Command bit 0 turns on I/O decoding and bit 1 memory decoding. The ROM needs bit 1 as well
    // as its own enable: command 0001h with the ROM enabled still gives no ROM.
    struct DecodeCase {
        uint16_t command;
        bool romEnable;
        bool memory, rom, io;
    };
    const DecodeCase cases[] = {
        {0x0003, true, true, true, true},   {0x0003, false, true, false, true},
        {0x0001, true, false, false, true}, {0x0002, true, true, true, false},
        {0x0000, true, false, false, false},
    };
    for (const DecodeCase& c : cases) {
        auto machine = testMachine(kPlacedCard);
        Map bar0 = dpmiMap(*machine, 0xE0000000, 0x10000);
        Map rom = dpmiMap(*machine, 0xE8020000, 0x10000);
        // The stored 5Ah, and A5h at the port below, differ from FFh, so the later reads can tell
        // a range that answers from one that does not.
        machine->writeLinear(bar0.linear, 1, 0x5A);  // while decoding is on
        machine->out(0xD000, 1, 0xA5);
        writeConfig(*machine, 0x04, 2, c.command);
        writeConfig(*machine, 0x30, 1, c.romEnable);
        SCOPED_TRACE(testing::Message() << "command " << c.command << " rom enable " << c.romEnable);
        EXPECT_EQ(machine->readLinear(bar0.linear, 1), c.memory ? 0x5Au : 0xFFu);
        EXPECT_EQ(machine->readLinear(rom.linear, 1), c.rom ? 1u : 0xFFu);
        EXPECT_EQ(machine->in(0xD000, 1), c.io ? 0xA5u : 0xFFu);
    }
}

// A mapping stands for physical addresses, not for the card that decoded them when it was made, so
// the same linear address changes its content as BARs move.
TEST(PhysicalMap, AMappingShowsWhateverDecodesItsAddressNow) {
    auto machine = testMachine(kPlacedCard);
    Map old = dpmiMap(*machine, 0xE0000000, 0x10000);
    ASSERT_TRUE(old.ok);
    machine->writeLinear(old.linear + 0x40, 4, 0x87654321);

    writeConfig(*machine, 0x10, 4, 0x50000000);  // the card's frame buffer moves away
    EXPECT_EQ(machine->readLinear(old.linear + 0x40, 4), 0xFFFFFFFFu) << "nothing decodes the old address";
    machine->writeLinear(old.linear + 0x40, 4, 0);  // dropped
    Map moved = dpmiMap(*machine, 0x50000000, 0x10000);
    ASSERT_TRUE(moved.ok);
    // The value has moved with the card. It also shows that the write of 0 through the old mapping
    // did not reach the frame buffer.
    EXPECT_EQ(machine->readLinear(moved.linear + 0x40, 4), 0x87654321u);

    // The expansion ROM moved onto the old frame buffer address shows there.
    writeConfig(*machine, 0x30, 4, 0xE0000001);
    // E0000001h is base E0000000h plus the enable bit, so offset 1 of the old mapping is ROM byte
    // 1: 1 * 7 + 1 = 8.
    EXPECT_EQ(machine->readLinear(old.linear + 1, 1), 8u);
    // The ROM leaves first, with its enable bit clear, so that two ranges never claim E0000000h at
    // once.
    writeConfig(*machine, 0x30, 4, 0xE8020000);
    writeConfig(*machine, 0x10, 4, 0xE0000000);
    EXPECT_EQ(machine->readLinear(old.linear + 0x40, 4), 0x87654321u) << "and back";
}

TEST(PhysicalMap, AccessesTakingTurnsAmongRangesFollowEveryMove) {
    // Decodes are kept for the ranges used last; a program takes turns
    // between a card's registers, its frame buffer and its ROM.
    auto machine = testMachine(kPlacedCard);
    Map bar0 = dpmiMap(*machine, 0xE0000000, 0x1000);
    Map bar2 = dpmiMap(*machine, 0xE8000000, 0x1000);
    Map rom = dpmiMap(*machine, 0xE8020000, 0x1000);
    writeConfig(*machine, 0x30, 1, 0x01);
    // Each round uses its own offset and values, so an answer from the wrong range or an earlier
    // round is noticed. Round 2 writes 102h and 202h at offset 8 and reads ROM byte 2, which is
    // 15.
    for (uint32_t round = 0; round < 3; ++round) {
        machine->writeLinear(bar0.linear + 4 * round, 4, 0x100 + round);
        machine->writeLinear(bar2.linear + 4 * round, 4, 0x200 + round);
        EXPECT_EQ(machine->readLinear(rom.linear + round, 1), round * 7 + 1);
        EXPECT_EQ(machine->readLinear(bar0.linear + 4 * round, 4), 0x100 + round);
        EXPECT_EQ(machine->readLinear(bar2.linear + 4 * round, 4), 0x200 + round);
    }
    writeConfig(*machine, 0x18, 4, 0x60000000);  // the registers move away
    // This range was in use just before the move, so a decode kept from then must be given up. It
    // is read again after a turn on bar0, which still answers with its round 0 value.
    EXPECT_EQ(machine->readLinear(bar2.linear, 4), 0xFFFFFFFFu);
    EXPECT_EQ(machine->readLinear(bar0.linear, 4), 0x100u);
    EXPECT_EQ(machine->readLinear(bar2.linear, 4), 0xFFFFFFFFu);
    writeConfig(*machine, 0x30, 1, 0x00);  // the ROM stops decoding
    // Bar0 keeps decoding when only the ROM is switched off: offset 4 holds 101h from round 1.
    EXPECT_EQ(machine->readLinear(bar0.linear + 4, 4), 0x101u);
    EXPECT_EQ(machine->readLinear(rom.linear, 1), 0xFFu);
}

TEST(PhysicalMap, APortReadAgainFollowsTheIoBarAndTheCommandRegister) {
    // Busy waits read one port over and over; its decode is kept until a
    // configuration space changes.
    auto machine = testMachine(kPlacedCard);
    // Port C010h is read twice so that "nothing decodes here" is itself a kept answer, which the
    // BAR write below must then overturn.
    EXPECT_EQ(machine->in(0xC010, 1), 0xFFu);
    EXPECT_EQ(machine->in(0xC010, 1), 0xFFu);
    // Bit 0 of an I/O BAR marks it as I/O and is not part of the address: C001h puts the aperture
    // at C000h, and port C010h at offset 10h.
    writeConfig(*machine, 0x14, 4, 0xC001);  // the I/O aperture moves onto it
    machine->out(0xC010, 1, 0x77);
    EXPECT_EQ(machine->in(0xC010, 1), 0x77u);
    EXPECT_EQ(machine->in(0xC010, 1), 0x77u);
    writeConfig(*machine, 0x04, 2, 0x0002);  // I/O decoding off
    EXPECT_EQ(machine->in(0xC010, 1), 0xFFu);
    writeConfig(*machine, 0x04, 2, 0x0003);
    EXPECT_EQ(machine->in(0xC010, 1), 0x77u);
    writeConfig(*machine, 0x14, 4, 0xD001);  // and back
    EXPECT_EQ(machine->in(0xC010, 1), 0xFFu);
    // Offset 10h of the aperture has kept its 77h through both moves and the spell with I/O
    // decoding off.
    EXPECT_EQ(machine->in(0xD010, 1), 0x77u);
}

// Linear addresses below 1 MB need no mapping. RAM wins there even with a BAR set to A0000h: the
// bytes land in `ram()`, low byte first, and the card's log stays empty.
TEST(PhysicalMap, TheFirstMegabyteIsRamWhateverABarHolds) {
    auto machine = testMachine(kPlacedCard);
    writeConfig(*machine, 0x10, 4, 0x000A0000);
    machine->writeLinear(0xA0010, 4, 0x01020304);
    EXPECT_EQ(machine->readLinear(0xA0010, 4), 0x01020304u);
    EXPECT_EQ(machine->ram()[0xA0010], 0x04);
    EXPECT_TRUE(testCard(*machine, 0).log.empty());
    // A memory BAR above 1 MB decodes; one holding 0 is unassigned.
    writeConfig(*machine, 0x10, 4, 0);
    // If a BAR of 0 counted as a base address, 10h would fall inside the card's range.
    EXPECT_EQ(machine->physicalMap().decodeMemory(0x00000010).device, nullptr);
    EXPECT_EQ(machine->physicalMap().readMemory(0x100000, 4), 0xFFFFFFFFu);
}

TEST(PhysicalMap, NothingDecodingReadsAllOnesAtEveryWidth) {
    auto machine = testMachine(kPlacedCard);
    Map far = dpmiMap(*machine, 0x70000000, 0x1000);
    ASSERT_TRUE(far.ok);
    for (int bytes : {1, 2, 4}) {
        machine->writeLinear(far.linear, bytes, 0);
        // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined.
        // The shift gives FFh for one byte and FFFFh for two.
        uint32_t ones = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        EXPECT_EQ(machine->readLinear(far.linear, bytes), ones);
        EXPECT_EQ(machine->in(0x3000, bytes), ones);
    }
}

TEST(PhysicalMap, AnAccessAcrossTheEndOfARangeGoesByteByByte) {
    auto machine = testMachine(kPlacedCard);
    // The mapping is made larger than the 1000h bytes that bar2 decodes, so an access past the
    // range's end is still inside the mapping and does not fault.
    Map bar2 = dpmiMap(*machine, 0xE8000000, 0x2000);
    machine->writeLinear(bar2.linear + 0xFFE, 2, 0xBBAA);
    // The first two bytes come from the card as AAh and BBh. The other two lie past the range and
    // read FFh each, which makes FFFFBBAAh.
    EXPECT_EQ(machine->readLinear(bar2.linear + 0xFFE, 4), 0xFFFFBBAAu);
}

TEST(Dpmi, MappingsKeepTheByteOffsetAndLiveAboveTheFirstMegabyte) {
    auto machine = testMachine(kPlacedCard);
    Map a = dpmiMap(*machine, 0xE0000123, 0x20000);
    Map b = dpmiMap(*machine, 0xE0000000, 0x20000);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_GE(a.linear, sim::kFirstMappedLinear);
    // The low 12 bits, the offset within a 4 KB page, carry over from the physical to the linear
    // address.
    EXPECT_EQ(a.linear & 0xFFF, 0x123u);
    EXPECT_EQ(b.linear & 0xFFF, 0u);
    EXPECT_GE(b.linear, a.linear + 0x20000) << "mappings do not overlap";
    // Offset 123h in `b` and offset 0 in `a` are both physical address E0000123h.
    machine->writeLinear(b.linear + 0x123, 1, 0x77);
    EXPECT_EQ(machine->readLinear(a.linear, 1), 0x77u) << "two windows on one address";
    // The whole 32 MB of a register window maps.
    EXPECT_TRUE(dpmiMap(*machine, 0xE0000000, 0x2000000).ok);
}

TEST(Dpmi, FailuresSetCarryWithTheirErrorCode) {
    auto machine = testMachine(kPlacedCard);
    // 8021h is DPMI's code for an invalid value. FFFF0000h + 20000h passes 4 GB and would wrap to
    // 10000h in 32 bits, so the end needs care as well as the start. 000FFFF0h is refused for its
    // start, although most of that range lies above 1 MB.
    struct FailCase {
        uint32_t physical, size;
        uint16_t ax;
    };
    const FailCase cases[] = {
        {0x00000000, 0x20000, 0x8021},  // an unassigned BAR
        {0x000C0000, 0x20000, 0x8021},  // the first megabyte
        {0x000FFFF0, 0x20000, 0x8021},
        {0xE0000000, 0, 0x8021},        // size 0
        {0xFFFF0000, 0x20000, 0x8021},  // beyond 4 GB
    };
    for (const FailCase& c : cases) {
        Map result = dpmiMap(*machine, c.physical, c.size);
        EXPECT_FALSE(result.ok) << std::hex << c.physical;
        EXPECT_EQ(result.ax, c.ax) << std::hex << c.physical;
    }
    EXPECT_TRUE(dpmiMap(*machine, 0x00100000, 0x1000).ok) << "1 MB itself maps";
    EXPECT_FALSE(dpmiFree(*machine, 0x12345678)) << "never handed out";
    Map m = dpmiMap(*machine, 0xE0000000, 0x20000);
    // Only the exact address handed out frees a mapping, and a refused call leaves it in place, as
    // the next line shows.
    EXPECT_FALSE(dpmiFree(*machine, m.linear + 4)) << "not the start of a mapping";
    EXPECT_TRUE(dpmiFree(*machine, m.linear));
    EXPECT_FALSE(dpmiFree(*machine, m.linear)) << "already freed";

    Registers unknown;
    // A function number the simulated host does not offer must give 8001h, DPMI's code for an
    // unsupported function.
    unknown.eax = 0x0501;
    machine->intCall(0x31, unknown);
    EXPECT_TRUE(unknown.carry);
    EXPECT_EQ(unknown.eax & 0xFFFF, 0x8001u);
}

TEST(Dpmi, AnAccessOutsideEveryMappingEndsTheRunAsAFault) {
    // Offset 20000h is the first byte past a mapping of 20000h bytes, so it checks the exact end.
    struct FaultCase {
        const char* what;
        uint32_t offset;  // from the freed or live mapping
        bool freeFirst;
    };
    // Every case gets its own machine, since a fault ends the run of the one it happens on.
    for (FaultCase c : {FaultCase{"through a freed mapping", 0, true}, FaultCase{"past the mapping's end", 0x20000, false}}) {
        auto machine = testMachine(kPlacedCard);
        Map m = dpmiMap(*machine, 0xE0000000, 0x20000);
        if (c.freeFirst) dpmiFree(*machine, m.linear);
        // Capture starts just before the access, so the comparison below sees the fault message
        // alone. `ADD_FAILURE` does not leave the test, so the captured text is collected even
        // when no fault comes.
        testing::internal::CaptureStderr();
        try {
            machine->readLinear(m.linear + c.offset, 1);
            ADD_FAILURE() << c.what << ": no fault";
        } catch (const sim::ProgramExit& exit) {
            EXPECT_EQ(exit.status, sim::kExitFault) << c.what;
        }
        char expected[80];
        std::snprintf(expected, sizeof expected, "tarnvel-sim: page fault at linear address 0x%08X\n", m.linear + c.offset);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        // A run that ends in a fault must still bring the card's `saves` to exactly one.
        EXPECT_EQ(testCard(*machine, 0).saves, 1) << c.what;
    }
}

}  // namespace
