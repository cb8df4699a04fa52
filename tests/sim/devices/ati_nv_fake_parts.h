// Small stand-ins for flash parts, for the chip tests: just enough of a JEDEC
// parallel part and an SPI part to show what the chips put on the ROM bus.
// They record every cycle so a test can see exactly what reached the part.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/flash/clock.h"
#include "sim/flash/flash_part.h"
#include "sim/chips/serial_rom_controller.h"

namespace sim {

// Readable frames in test failures.
inline void PrintTo(const SerialFrame& f, std::ostream* os) {
    *os << std::hex << "{op " << int{f.opcode} << " @" << f.address << " n" << std::dec << f.count
        << std::hex << " d" << int{f.firstData} << (f.statusPoll ? " poll}" : "}") << std::dec;
}

}  // namespace sim

namespace sim::testing {

// JEDEC software ID (AA/55/90 at 5555h/2AAAh, exit F0h) and byte program
// (AA/55/A0, then old AND new). No busy time.
class FakeParallelFlash : public ParallelFlash {
public:
    struct Cycle {
        uint32_t address;
        uint8_t value;
        bool operator==(const Cycle&) const = default;
    };

    FakeParallelFlash(size_t size, uint8_t maker, uint8_t device)
        : contents_(size, 0xFF), maker_(maker), device_(device) {}

    const std::string& name() const override { return name_; }
    std::vector<uint8_t>& contents() override { return contents_; }
    uint64_t nextEventNs() const override { return kNever; }

    uint8_t read(uint32_t address) override {
        if (idMode_)
            return (address & 1) ? device_ : maker_;
        return contents_[address % contents_.size()];
    }

    void write(uint32_t address, uint8_t value) override {
        writes.push_back({address, value});
        const uint32_t unlock = address & 0x7FFF;
        if (programNext_) {
            contents_[address % contents_.size()] &= value;
            programNext_ = false;
            step_ = 0;
            return;
        }
        if (step_ == 0 && unlock == 0x5555 && value == 0xAA) { step_ = 1; return; }
        if (step_ == 1 && unlock == 0x2AAA && value == 0x55) { step_ = 2; return; }
        if (step_ == 2 && unlock == 0x5555) {
            step_ = 0;
            if (value == 0x90) idMode_ = true;
            if (value == 0xF0) idMode_ = false;
            if (value == 0xA0) programNext_ = true;
            return;
        }
        if (value == 0xF0)
            idMode_ = false;
        step_ = 0;
    }

    bool inIdMode() const { return idMode_; }
    std::vector<Cycle> writes;

private:
    std::string name_ = "fake parallel";
    std::vector<uint8_t> contents_;
    uint8_t maker_, device_;
    int step_ = 0;
    bool idMode_ = false, programNext_ = false;
};

// An SPI part: 03h READ, 02h PP (256-byte pages, ANDs, needs WEL), 06h WREN,
// 04h WRDI, 05h RDSR, 01h WRSR (needs WEL; BP bits 2..3), 15h ID. Program and
// WRSR start at CS# high and keep the part busy for a fixed time; while busy
// only RDSR is answered. Works bytewise and bit by bit (SPI mode 0).
class FakeSpiFlash : public SpiFlash {
public:
    static constexpr uint64_t kProgramNs = 50 * kUs;
    static constexpr uint64_t kWriteStatusNs = 20 * kUs;

    FakeSpiFlash(VirtualClock& clock, size_t size, uint8_t maker = 0x1F, uint8_t device = 0x60)
        : clock_(clock), contents_(size, 0xFF), maker_(maker), device_(device) {}

    const std::string& name() const override { return name_; }
    std::vector<uint8_t>& contents() override { return contents_; }
    uint64_t nextEventNs() const override { return busy() ? busyUntil_ : kNever; }

    void select() override {
        selected_ = true;
        frame_.clear();
        bitCount_ = 0;
        outByte_ = responseByte(0);
    }
    uint8_t transfer(uint8_t mosi) override {
        const uint8_t out = responseByte(frame_.size());
        receive(mosi);
        return out;
    }
    void deselect() override {
        if (!selected_)
            return;
        selected_ = false;
        frames.push_back(frame_);
        finishFrame();
    }
    void clockBit(bool mosi) override {
        if (!selected_)
            return;
        shiftIn_ = static_cast<uint8_t>((shiftIn_ << 1) | (mosi ? 1 : 0));
        if (++bitCount_ == 8) {
            receive(shiftIn_);
            bitCount_ = 0;
            outByte_ = responseByte(frame_.size());
        }
    }
    bool outputBit() const override { return (outByte_ >> (7 - bitCount_)) & 1; }

    bool busy() const { return clock_.nowNs() < busyUntil_; }
    uint8_t status() const { return static_cast<uint8_t>(status_ | (busy() ? 0x01 : 0)); }
    void setStatus(uint8_t value) { status_ = value & 0x0E; }
    bool selected() const { return selected_; }

    std::vector<std::vector<uint8_t>> frames;  // every completed frame, as received
    int bytesClockedIn = 0;

private:
    void receive(uint8_t byte) {
        frame_.push_back(byte);
        ++bytesClockedIn;
    }

    uint8_t responseByte(size_t index) const {
        if (frame_.empty())
            return 0xFF;
        const uint8_t opcode = frame_[0];
        if (opcode == 0x05)
            return status();
        if (busy())
            return 0xFF;
        if (opcode == 0x03 && index >= 4)
            return contents_[(address() + index - 4) % contents_.size()];
        if (opcode == 0x15 && index == 1) return maker_;
        if (opcode == 0x15 && index == 2) return device_;
        return 0xFF;
    }

    uint32_t address() const {
        return (uint32_t{frame_[1]} << 16) | (uint32_t{frame_[2]} << 8) | frame_[3];
    }

    void finishFrame() {
        if (frame_.empty() || busy())
            return;
        const bool enabled = status_ & 0x02;
        switch (frame_[0]) {
        case 0x06: status_ |= 0x02; break;
        case 0x04: status_ &= ~0x02; break;
        case 0x02:
            if (enabled && frame_.size() > 4) {
                const uint32_t page = address() & ~0xFFu;
                for (size_t i = 4; i < frame_.size(); ++i) {
                    const uint32_t at = page | ((address() + static_cast<uint32_t>(i - 4)) & 0xFF);
                    contents_[at % contents_.size()] &= frame_[i];
                }
                status_ &= ~0x02;
                busyUntil_ = clock_.nowNs() + kProgramNs;
            }
            break;
        case 0x01:
            if (enabled && frame_.size() == 2) {
                status_ = frame_[1] & 0x0C;
                busyUntil_ = clock_.nowNs() + kWriteStatusNs;
            }
            break;
        default: break;
        }
    }

    VirtualClock& clock_;
    std::string name_ = "fake spi";
    std::vector<uint8_t> contents_;
    uint8_t maker_, device_;
    uint8_t status_ = 0;
    uint64_t busyUntil_ = 0;
    bool selected_ = false;
    std::vector<uint8_t> frame_;
    int bitCount_ = 0;
    uint8_t shiftIn_ = 0, outByte_ = 0xFF;
};

}  // namespace sim::testing
