// An NVIDIA card in the machine: its 32 MB register window found through
// configuration space and mapped with DPMI, the ROM window behind the PROM
// pins, the bit-banged lines at the machine's cost per access, and a wait on
// a busy serial part that the machine fast-forwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/machine.h"

namespace {

namespace fs = std::filesystem;
using platform::Registers;

constexpr uint32_t kPmc = 0x200, kLines = 0x1204, kPins = 0x1850, kStraps = 0x101000, kWindow = 0x300000;
constexpr uint32_t kDrive = 0x01, kCsHigh = 0x02, kSck = 0x04, kDataOut = 0x08;

class NvMachine {
public:
    NvMachine(const std::string& eeprom, bool serial, const std::string& extra = "") {
        folder_ = fs::path(testing::TempDir()) / ("nv_machine_" + eeprom + "_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::vector<char> image(64 * 1024);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 7);
        std::ofstream(folder_ / "nv.rom", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = "";
        machine = sim::Machine::fromText("[[card]]\nat = \"01:00.0\"\nvendor = 0x10DE\ndevice = 0x0322\n"
                                         "[card.nv]\neeprom = \"" + eeprom + "\"\nserial = " +
                                             (serial ? "true" : "false") + "\nimage = \"nv.rom\"\n" + extra,
                                         folder_, options);
    }

    uint32_t config(uint8_t offset) {
        Registers regs;
        regs.eax = 0xB10A;  // read configuration dword
        regs.ebx = 0x0100;
        regs.edi = offset;
        machine->intCall(0x1A, regs);
        EXPECT_FALSE(regs.carry);
        return regs.ecx;
    }
    void map() {
        const uint32_t bar0 = config(0x10);
        Registers regs;
        regs.eax = 0x0800;
        regs.ebx = bar0 >> 16;
        regs.ecx = bar0 & 0xFFFF;
        regs.esi = 0x0200;  // 2000000h bytes
        regs.edi = 0;
        machine->intCall(0x31, regs);
        ASSERT_FALSE(regs.carry);
        base = (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF);
    }
    uint32_t reg(uint32_t offset) { return machine->readLinear(base + offset, 4); }
    void setReg(uint32_t offset, uint32_t value) { machine->writeLinear(base + offset, 4, value); }
    void lines(uint32_t set, uint32_t clear) { setReg(kLines, (reg(kLines) | set) & ~clear); }
    void command(const std::vector<uint8_t>& bytes) {
        lines(kDrive | kCsHigh, kSck);
        lines(0, kCsHigh);
        for (uint8_t byte : bytes)
            for (int bit = 7; bit >= 0; --bit) {
                if ((byte >> bit) & 1) lines(kDataOut, 0); else lines(0, kDataOut);
                lines(kSck, 0);
                lines(0, kSck);
            }
        lines(kCsHigh, 0);
        lines(0, kDrive);
    }

    fs::path folder_;
    std::unique_ptr<sim::Machine> machine;
    uint32_t base = 0;
};

TEST(NvMachine, RegisterWindowAndRomWindowThroughTheMachine) {
    NvMachine nv("SST39VF512", false);
    const uint32_t bar0 = nv.config(0x10);
    EXPECT_EQ(bar0 % (32u << 20), 0u) << "a 32 MB window sits on its own size";
    EXPECT_NE(bar0, 0u);
    EXPECT_LT(bar0, 0x80000000u);
    nv.map();
    EXPECT_EQ(nv.reg(kPmc), 0x00100000u);
    EXPECT_EQ(nv.reg(kStraps) & 0x60000000u, 0u);
    EXPECT_EQ(nv.machine->readLinear(nv.base + kWindow, 1), 0xFFu) << "the pins power up disabled";
    nv.setReg(kPins, 0);
    for (uint32_t n : {0u, 1u, 0x1234u, 0xFFFFu})
        EXPECT_EQ(nv.machine->readLinear(nv.base + kWindow + n, 1), (n * 13 + 7) & 0xFF) << n;
    EXPECT_EQ(nv.machine->readLinear(nv.base + kWindow + 0x10005, 1), (5 * 13 + 7) & 0xFFu) << "the part repeats";
}

// A window read of a busy serial part gets no answer (the part takes only its
// status command): repeated, it is a wait the machine moves on to the end of
// the page program, even with NV_PMC_ENABLE rewritten with its own value
// between the reads.
TEST(NvMachine, AWaitOnTheWindowOfABusySerialPartIsFastForwarded) {
    NvMachine nv("M25P05", true);
    nv.map();
    nv.setReg(kPins, 0);
    const uint32_t pmc = nv.reg(kPmc);
    nv.command({0x06});
    nv.command({0x02, 0x30, 0x00, 0x00, 0x5A});
    const uint64_t programmed = nv.machine->clock().nowNs();
    int reads = 0;
    const uint32_t programmedByte = 0x07 & 0x5A;  // program ANDs with the image's byte 0
    while (nv.machine->readLinear(nv.base + kWindow, 1) != programmedByte && reads < 100000) {
        nv.setReg(kPmc, pmc);
        ++reads;
    }
    const uint64_t waited = nv.machine->clock().nowNs() - programmed;
    EXPECT_LT(reads, 10) << "the wait was walked read by read";
    EXPECT_GE(waited, 3 * sim::kMs - 1 * sim::kUs) << "the page program takes 3 ms from CS# high";
    EXPECT_LT(waited, 3 * sim::kMs + 10 * sim::kUs);
}

// Software reads the serial lines back after each write and before the
// next, so most reads of 1204h repeat the one before: each is a read-back,
// never a wait, and the bit-banged bytes cost their accesses and no more.
TEST(NvMachine, ReadBacksOfTheLinesCostOnlyTheirAccesses) {
    NvMachine nv("AT25F1024", true);
    nv.map();
    nv.setReg(kPins, 0);
    auto& m = *nv.machine;
    uint64_t accesses = 0, delayWrites = 0;
    const auto rd = [&](uint32_t reg) { ++accesses; return nv.reg(reg); };
    const auto wr = [&](uint32_t reg, uint32_t value) { ++accesses; nv.setReg(reg, value); };
    const auto settle = [&] { ++delayWrites; m.out(0xEB, 1, 0); };
    const auto pulse = [&] {
        uint32_t v = rd(kLines) | kSck;
        wr(kLines, v);
        rd(kLines);
        rd(kPmc);
        wr(kLines, v & ~kSck);
        rd(kLines);
        rd(kPmc);
    };
    const auto send = [&](uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            uint32_t v = rd(kLines);
            wr(kLines, (byte >> bit) & 1 ? v | kDataOut : v & ~kDataOut);
            rd(kLines);
            pulse();
        }
    };
    const uint64_t start = m.clock().nowNs();
    wr(kLines, (rd(kLines) | kDrive | kCsHigh) & ~kSck);
    rd(kLines);
    wr(kLines, rd(kLines) & ~kCsHigh);
    rd(kLines);
    settle();
    for (uint8_t byte : {0x15, 0x00, 0x00})  // the ID, with zeros clocked in for the answer
        send(byte);
    settle();
    wr(kLines, rd(kLines) | kCsHigh);
    rd(kLines);
    settle();
    EXPECT_EQ(m.clock().nowNs() - start, accesses * 250 + delayWrites * 1000);
}

}  // namespace
