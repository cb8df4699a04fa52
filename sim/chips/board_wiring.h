// How a parallel flash part's address and data pins are soldered to the ATI
// chip's ROM bus. The chip drives window offsets and bus bytes; the part sees
// chip addresses and chip data. Address bits 16 and up always pass straight.
//   normal:   offset = chip address, bus data = chip data.
//   remapped: window address bit k drives chip line a(k), bus data bit j is
//             chip data line d(j), on reads and writes alike; image bytes are
//             therefore transparent and only command cycles look scrambled.
//   inverted: A0..A15 are complemented on every access, data only on writes
//             (the read path has no inverter), so a write of ~v stores v.
#pragma once
#include <array>
#include <cstdint>

#include "sim/chips/chip_config.h"

namespace sim {

class BoardWiring {
public:
    explicit BoardWiring(Wiring wiring);
    // Window offset = chip address and bus data = chip data.
    bool straight() const { return straight_; }

    uint32_t chipAddress(uint32_t windowOffset) const;
    uint32_t windowOffset(uint32_t chipAddress) const;  // the inverse
    // A bus write: the value the part's pins receive.
    uint8_t chipDataOnWrite(uint8_t busByte) const { return writeData_[busByte]; }
    // A bus read: what the CPU sees of the part's output.
    uint8_t busDataOnRead(uint8_t chipByte) const { return readData_[chipByte]; }
    // The chip byte that reads back as busByte (image file to array).
    uint8_t chipDataShownAs(uint8_t busByte) const { return shownAs_[busByte]; }

private:
    bool straight_;
    std::array<uint16_t, 256> addressLow_{}, addressHigh_{};          // window -> chip
    std::array<uint16_t, 256> inverseLow_{}, inverseHigh_{};          // chip -> window
    std::array<uint8_t, 256> writeData_{}, readData_{}, shownAs_{};
};

}  // namespace sim
