// The NVIDIA chip's bit-banged serial lines (register 1204h) driven as the
// board's software drives them: a read-modify-write of the register for
// every edge. Card gives reg(offset) and setReg(offset, value).
#pragma once
#include <cstdint>
#include <vector>

namespace sim::testing {

template <typename Card>
class NvSerialLines {
public:
    static constexpr uint32_t kLines = 0x1204;
    static constexpr uint32_t kDrive = 0x01, kCsHigh = 0x02, kSck = 0x04, kDataOut = 0x08, kDataIn = 0x10;

    void lines(uint32_t set, uint32_t clear) { card().setReg(kLines, (card().reg(kLines) | set) & ~clear); }
    void spiBegin() { lines(kDrive | kCsHigh, kSck); }
    void spiEnd() { lines(0, kDrive); }
    void select() { lines(0, kCsHigh); }
    void deselect() { lines(kCsHigh, 0); }
    void clockPulse() {
        lines(kSck, 0);
        lines(0, kSck);
    }
    void sendByte(uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1)
                lines(kDataOut, 0);
            else
                lines(0, kDataOut);
            clockPulse();
        }
    }
    uint8_t readByte() {
        uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            byte = static_cast<uint8_t>((byte << 1) | ((card().reg(kLines) & kDataIn) ? 1 : 0));
            clockPulse();
        }
        return byte;
    }
    // One command inside a serial phase: select, bytes out, bytes in, deselect.
    std::vector<uint8_t> frame(const std::vector<uint8_t>& out, int responseBytes = 0) {
        select();
        for (uint8_t b : out)
            sendByte(b);
        std::vector<uint8_t> in;
        for (int i = 0; i < responseBytes; ++i)
            in.push_back(readByte());
        deselect();
        return in;
    }

private:
    Card& card() { return static_cast<Card&>(*this); }
};

}  // namespace sim::testing
