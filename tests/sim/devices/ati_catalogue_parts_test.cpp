// The ATI chip with catalogue parts fitted by makeAtiChip, as machine.toml
// describes a card: the board wiring in front of real JEDEC parts, the fault
// offsets translated through it, and serial parts behind the controller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/chips/ati_chip.h"
#include "tests/sim/devices/ati_chip_ranges.h"
#include "tests/sim/devices/ati_nv_fake_parts.h"
#include "tests/support/byte_buffers.h"

namespace sim {
namespace {

using testing::kRegs;
using testing::kRom;

// The software's view of each board, written from the board's line tables:
// where a cycle for a chip address goes in the window and how its byte is coded.
struct SoftwareLineMap {
    Wiring wiring;
    // Entry k is the chip address bit that window bit k carries. Entry 10 is 0x0001, so chip
    // address 1 sits at window offset 0x400.
    static constexpr uint32_t kAddressList[16] = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                                  0x0080, 0x1000, 0x4000, 0x2000, 0x0001, 0x0100,
                                                  0x8000, 0x0400, 0x0800, 0x0200};
    // The same scheme for data: entry j is the bit of the part's byte that travels on bus bit j.
    static constexpr uint8_t kDataList[8] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x08};

    uint32_t window(uint32_t chip) const {
        // Only the low 16 lines are inverted: 0x5555 goes to 0xAAAA, and 0x15555 to 0x1AAAA.
        if (wiring == Wiring::Inverted)
            return chip ^ 0xFFFF;
        if (wiring == Wiring::Normal)
            return chip;
        uint32_t out = chip & ~0xFFFFu;
        for (int k = 0; k < 16; ++k)
            if (chip & kAddressList[k])
                out |= 1u << k;
        return out;
    }
    uint8_t busByte(uint8_t value) const {
        if (wiring == Wiring::Inverted)
            return static_cast<uint8_t>(~value);
        if (wiring == Wiring::Normal)
            return value;
        // 0xAA has bits 1, 3, 5 and 7 set, which go to bus bits 1, 7, 4 and 6, so the byte written
        // is 0xD2.
        uint8_t out = 0;
        for (int j = 0; j < 8; ++j)
            if (value & kDataList[j])
                out |= static_cast<uint8_t>(1u << j);
        return out;
    }
    uint8_t decode(uint8_t bus) const {
        // Only the remapped board needs its reads decoded. On the inverted one a written byte is
        // complemented, but the tests expect a read byte to arrive as it is.
        if (wiring != Wiring::Remapped)
            return bus;
        // Undoes busByte for the remapped board: 0xD2 gives 0xAA again.
        uint8_t out = 0;
        for (int j = 0; j < 8; ++j)
            if (bus & (1u << j))
                out |= kDataList[j];
        return out;
    }
};

struct Card {
    explicit Card(AtiChipConfig config) : map{config.wiring} {
        // The callback holds this, so a Card must stay where it was built. It counts the write
        // cycles that get through to the part.
        device = makeAtiChip(config, clock, [this] { ++busWrites; });
        chip = dynamic_cast<AtiChip*>(device.get());
        // Lets window writes through to the part. With 0 in this register instead,
        // BusWritesCountOnlyWhatPassesThrough sees none arrive.
        chip->write(kRegs, 0x30, 1, 0x80);
    }
    // Address and value are given as the part must see them; the map turns both into what software
    // has to write on this board.
    void cycle(uint32_t chipAddress, uint8_t value) {
        chip->write(kRom, map.window(chipAddress), 1, map.busByte(value));
    }
    // Enters ID mode, reads chip addresses 0 and 1, and leaves with F0 so that the window shows
    // the array again. The device code goes in the high byte: maker BF and device D5 give 0xD5BF.
    uint16_t readId() {
        cycle(0x5555, 0xAA); cycle(0x2AAA, 0x55); cycle(0x5555, 0x90);
        clock.advanceNs(30 * kUs);
        const uint8_t maker = map.decode(static_cast<uint8_t>(chip->read(kRom, map.window(0), 1)));
        const uint8_t device = map.decode(static_cast<uint8_t>(chip->read(kRom, map.window(1), 1)));
        cycle(0x5555, 0xAA); cycle(0x2AAA, 0x55); cycle(0x5555, 0xF0);
        return static_cast<uint16_t>(device << 8 | maker);
    }
    // A JEDEC byte program of an image byte at its own window offset.
    void programByte(uint32_t offset, uint8_t value) {
        cycle(0x5555, 0xAA); cycle(0x2AAA, 0x55); cycle(0x5555, 0xA0);
        // The offset skips the address map, because image bytes are placed by window offset. A
        // remapped board also needs no data coding here: the byte crosses the same lines when
        // written and when read, so it reads back as given.
        chip->write(kRom, offset, 1, map.wiring == Wiring::Inverted ? uint8_t(~value) : value);
        clock.advanceNs(1 * kMs);
    }
    uint8_t windowByte(uint32_t offset) { return static_cast<uint8_t>(chip->read(kRom, offset, 1)); }

    // Declared before the device, so it is destroyed after it.
    VirtualClock clock;
    int busWrites = 0;
    SoftwareLineMap map;
    std::unique_ptr<CardDevice> device;
    AtiChip* chip;
};

const char* wiringName(Wiring wiring) {
    return wiring == Wiring::Normal ? "normal" : wiring == Wiring::Remapped ? "remapped" : "inverted";
}

AtiChipConfig parallelCard(const char* part, Wiring wiring) {
    AtiChipConfig config;
    config.flash.part = part;
    config.wiring = wiring;
    return config;
}

struct IdCase { const char* part; Wiring wiring; uint16_t id; };
const IdCase kIdCases[] = {
    {"SST39VF010", Wiring::Normal, 0xD5BF},
    {"SST39VF010", Wiring::Remapped, 0xD5BF},
    {"SST39VF010", Wiring::Inverted, 0xD5BF},
    {"AT49F512", Wiring::Inverted, 0x031F},
    {"Am29LV010", Wiring::Remapped, 0x6E01},
    {"A290011", Wiring::Normal, 0xA137},
};

TEST(AtiCatalogueParts, JedecIdThroughTheWiring) {
    for (const auto& c : kIdCases) {
        SCOPED_TRACE(std::string(c.part) + " " + wiringName(c.wiring));
        Card card(parallelCard(c.part, c.wiring));
        EXPECT_EQ(card.readId(), c.id);
        // Three cycles enter ID mode and three leave it; the two reads are not counted.
        EXPECT_EQ(card.busWrites, 6) << "the six command cycles reached the part";
    }
}

TEST(AtiCatalogueParts, BusWritesCountOnlyWhatPassesThrough) {
    Card card(parallelCard("SST39VF010", Wiring::Normal));
    card.chip->write(kRegs, 0x30, 1, 0x00);
    card.cycle(0x5555, 0xAA);
    card.windowByte(0);
    EXPECT_EQ(card.busWrites, 0);
}

// `stuck` names window offsets: the fault must hit the same byte the software
// sees, whatever the wiring does to its address.
TEST(AtiCatalogueParts, StuckOffsetsAreWindowOffsets) {
    for (Wiring wiring : {Wiring::Normal, Wiring::Remapped, Wiring::Inverted}) {
        SCOPED_TRACE(wiringName(wiring));
        auto config = parallelCard("SST39VF010", wiring);
        config.flash.stuck = {0x1234, 0x1FFFF};
        Card card(config);
        // The neighbours 0x1233 and 0x1235 are programmed too, to show that the fault holds one
        // byte at FFh and no more.
        for (uint32_t offset : {0x1233u, 0x1234u, 0x1235u, 0x1FFFFu})
            card.programByte(offset, 0x00);
        EXPECT_EQ(card.windowByte(0x1233), 0x00);
        EXPECT_EQ(card.windowByte(0x1234), 0xFF);
        EXPECT_EQ(card.windowByte(0x1235), 0x00);
        EXPECT_EQ(card.windowByte(0x1FFFF), 0xFF);
    }
}

TEST(AtiCatalogueParts, ImageRoundTripWithAProgrammedByte) {
    const auto dir = std::filesystem::temp_directory_path() / ("ati_catalogue_image_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (Wiring wiring : {Wiring::Normal, Wiring::Remapped, Wiring::Inverted}) {
        SCOPED_TRACE(wiringName(wiring));
        const auto file = dir / (std::string(wiringName(wiring)) + ".rom");
        std::vector<uint8_t> image(64 * 1024);
        // Bit 7 is set in every byte, so programming 00h always changes something. The i >> 9 term
        // makes the pattern differ between distant blocks; image[0x4321] is 0xAD.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(0x80 | (i * 13) | (i >> 9));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

        auto config = parallelCard("SST39VF512", wiring);
        config.flash.image = file;
        Card card(config);
        EXPECT_EQ(card.windowByte(0x0000), image[0]);
        EXPECT_EQ(card.windowByte(0x4321), image[0x4321]);
        EXPECT_EQ(card.windowByte(0x14321), image[0x4321]) << "64 KB part repeats";
        card.programByte(0x4321, 0x00);
        card.device->saveImage();
        image[0x4321] = 0x00;
        // The whole file is compared, so the saved image must be in window order and the command
        // cycles must have left their own addresses unchanged.
        EXPECT_EQ(testbytes::readBytes(file), image);
    }
    std::filesystem::remove_all(dir);
}

// Serial parts: a few short frames through the controller.
struct SerialCard {
    // An empty protectedFlag or id leaves the part with its own power-up protection or ID.
    explicit SerialCard(const char* part, std::optional<bool> protectedFlag = {},
                        std::optional<std::pair<uint8_t, uint8_t>> id = {}) {
        AtiChipConfig config;
        config.romType = 9;
        config.flash.part = part;
        config.flash.protectedFlag = protectedFlag;
        config.flash.id = id;
        device = makeAtiChip(config, clock, [this] { ++busWrites; });
        chip = dynamic_cast<AtiChip*>(device.get());
        chip->write(kRegs, 0x30, 1, 0x80);
    }
    void control(uint32_t value) { chip->write(kRegs, 0x1C0, 4, value); }
    void instruction(uint8_t opcode) { chip->write(kRegs, 0x1C4, 4, uint32_t{opcode} << 16); }
    // k picks the byte of the answer: for opcode 15h the AT25F512 gives 1Fh at 0 and 60h at 1. The
    // opcode is cleared afterwards, since with none set the same control value shows the
    // controller's native status.
    uint8_t statusRead(uint8_t opcode, uint32_t k = 0) {
        control(0x09000010);
        instruction(opcode);
        const auto value = static_cast<uint8_t>(chip->read(kRom, k, 1));
        instruction(0);
        return value;
    }
    // Mode and opcode must both be in place before the window write, which starts the frame.
    void command(uint32_t mode, uint8_t opcode) {
        control(mode);
        instruction(opcode);
        chip->write(kRom, 0, 1, 0);
        instruction(0);
        waitIdle();
    }
    void waitIdle() {
        // Bit 0 is the shifting flag and bit 4 the wait for the part. The loop gives up after
        // 4,000,000 steps of 250 ns, 1 s of virtual time, without failing the test, so a later
        // check has to notice.
        for (int i = 0; i < 4000000 && (chip->read(kRegs, 0x1C1, 1) & 0x11) != 0; ++i)
            clock.advanceNs(250);
    }
    void waitPartReady() {
        // Asks the part itself through its status register, where bit 0 means busy. The limit is
        // 100,000 steps of 100 us, or 10 s of virtual time.
        for (int i = 0; i < 100000 && (statusRead(0x05) & 0x01) != 0; ++i)
            clock.advanceNs(100 * kUs);
    }

    VirtualClock clock;
    int busWrites = 0;
    std::unique_ptr<CardDevice> device;
    AtiChip* chip;
};

TEST(AtiCatalogueParts, SerialProtectionAtPowerUp) {
    struct Case { const char* part; std::optional<bool> protectedFlag; uint8_t bp; };
    const Case cases[] = {
        {"SST25VF512", {}, 0x0C},  // powers up protected as the real part does
        {"SST25VF512", false, 0x00},
        {"M25P05", {}, 0x00},
        {"M25P05", true, 0x0C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        SerialCard card(c.part, c.protectedFlag);
        // 0Ch masks the two block protect bits, 2 and 3, of the status register.
        EXPECT_EQ(card.statusRead(0x05) & 0x0C, c.bp);
    }
}

TEST(AtiCatalogueParts, SerialIdOverrideAnswersThroughTheController) {
    SerialCard plain("AT25F512");
    EXPECT_EQ(plain.statusRead(0x15, 0), 0x1F);
    EXPECT_EQ(plain.statusRead(0x15, 1), 0x60);
    SerialCard remarked("AT25F512", {}, std::pair<uint8_t, uint8_t>{0x1F, 0x40});
    EXPECT_EQ(remarked.statusRead(0x15, 1), 0x40);
}

// The controller's own procedure: one write enable, then bursts that each get
// a WREN of the controller's, and the native status while the part works.
TEST(AtiCatalogueParts, NativeBurstsProgramARealPart) {
    SerialCard card("AT25F1024");
    card.command(0x09000001, 0x00);
    for (uint32_t base : {0x0000u, 0x0100u}) {
        card.control(0x09FF0200);
        for (uint32_t i = 0; i < 256; ++i)
            card.chip->write(kRom, base + i, 1, static_cast<uint8_t>(i));
        card.waitIdle();
        card.control(0x09000010);
        EXPECT_EQ(card.chip->read(kRom, 0, 1) & 0x80, 0u) << "bit 4 of 1C1h waited for the part";
    }
    // Back to plain array reads, where both 256-byte bursts must show their own 00h to FFh.
    card.control(0x09000000);
    for (uint32_t i = 0; i < 0x200; ++i)
        ASSERT_EQ(card.chip->read(kRom, i, 1), i & 0xFF) << i;
    std::vector<uint8_t> opcodes;
    // Array reads and status reads are left out, so that only the write enables and programs
    // remain, in order.
    for (const auto& f : card.chip->controller().frames())
        if (!f.statusPoll && f.opcode != 0x03 && f.opcode != 0x05)
            opcodes.push_back(f.opcode);
    // The first 06h comes from the command above; each burst then adds its own 06h and 02h.
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x06, 0x06, 0x02, 0x06, 0x02}));
}

// An erase is a one-byte command: only the shifting flag shows, and the
// software polls the part's own status for the rest.
TEST(AtiCatalogueParts, EraseShowsOnlyTheShiftingFlag) {
    SerialCard card("AT25F512");
    card.command(0x09000001, 0x06);
    // Sent by hand, because command() would wait until the controller is idle and the shifting
    // flag would be gone before it could be read.
    card.control(0x09000001);
    card.instruction(0x62);
    card.chip->write(kRom, 0, 1, 0);
    card.instruction(0);
    EXPECT_EQ(card.chip->read(kRegs, 0x1C1, 1), 0x01u);
    card.clock.advanceNs(400);
    EXPECT_EQ(card.chip->read(kRegs, 0x1C1, 1), 0x00u);
    EXPECT_EQ(card.statusRead(0x05) & 0x01, 0x01) << "the part erases";
    card.control(0x09000010);
    EXPECT_EQ(card.chip->read(kRom, 0, 1) & 0x80, 0x80u) << "native layout shows it in bit 7";
    card.waitPartReady();
    // Both the busy bit and the write enable latch must be clear once the erase is over.
    EXPECT_EQ(card.statusRead(0x05) & 0x03, 0x00);
}

}  // namespace
}  // namespace sim
