// Register 1204h of the NVIDIA chip: the serial ROM lines driven bit by bit.
//   bit 0 software drives the lines, bit 1 CS# (0 selects), bit 2 SCK,
//   bit 3 data to the part, bit 4 data from the part (read-only).
// SPI mode 0: the part latches bit 3 on a rising edge of SCK and presents its
// next output bit after the falling edge. The lines reach the part only while
// the software drives them and the PROM pins are enabled; otherwise CS# is
// high and SCK low, so taking the lines away ends a frame. With the part
// deselected its output floats and bit 4 reads 1 (pull-up).
// Not emulated: setup and hold times, the lines' rise time.
#pragma once
#include <cstdint>

#include "sim/flash/flash_part.h"

namespace sim {

class NvSerialLines {
public:
    static constexpr uint32_t kDrive = 1u << 0, kChipSelectHigh = 1u << 1, kClock = 1u << 2,
                              kDataOut = 1u << 3, kDataIn = 1u << 4;

    explicit NvSerialLines(SpiFlash* part) : part_(part) {}

    uint32_t read() const;
    void write(uint32_t value);
    void setPinsEnabled(bool enabled);
    // While software drives the lines the chip's own ROM reads cannot use them.
    bool softwareDrives() const { return (register_ & kDrive) != 0; }
    bool partSelected() const { return selected_; }
    // What software last wrote (bit 4 excluded): the lines follow it alone.
    uint32_t written() const { return register_; }

private:
    void updateLines();

    SpiFlash* part_;
    uint32_t register_ = 0;
    bool pinsEnabled_ = false;
    bool selected_ = false;
    bool clockHigh_ = false;
};

}  // namespace sim
