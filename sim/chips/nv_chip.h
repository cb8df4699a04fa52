// The NVIDIA graphics chip as its PCI function shows it: BAR0 (10h), a 32 MB
// register window.
//   200h     NV_PMC_ENABLE: storage; bit 20 (frame buffer unit) from `pfb`
//            at power-up.
//   1204h    the bit-banged serial ROM lines (NvSerialLines).
//   1850h    PROM pin switch: bit 0 clear enables the pins, set disables
//            them; reads back what was written. Powers up 1 (disabled), as a
//            running board keeps the ROM off the bus. With pins_stuck it reads
//            1 and the pins never enable.
//   101000h  straps: bit 30 from `serial` (read-only), other bits storage,
//            `straps` at power-up (bit 29 is the other serial ROM strap).
//   300000h + n (1 MB): ROM window byte n while the pins are enabled, all ones
//            while disabled. A part smaller than the window repeats. Writes
//            reach a parallel part; a serial part is read with a READ frame
//            of the chip's own, unless software holds the serial lines.
//   everything else: storage, zero at power-up.
// A register write that leaves the register as it was changes nothing (a busy
// wait that rewrites one between its polls stays a wait). The registers change
// only through software's accesses: a repeated read of one is a read-back,
// never a wait (the lines are read back after every write).
// Not emulated: the graphics engine, PCI mirror registers, the ROM shadow.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "sim/chips/card.h"
#include "sim/chips/chip_config.h"
#include "sim/flash/flash_part.h"
#include "sim/chips/nv_serial_lines.h"

namespace sim {

class NvChip : public CardDevice {
public:
    static constexpr uint32_t kRegisterWindowSize = 32u << 20;
    static constexpr uint32_t kPmcEnable = 0x200, kSerialLines = 0x1204, kPromPins = 0x1850,
                              kStraps = 0x101000;
    static constexpr uint32_t kRomWindow = 0x300000, kRomWindowSize = 1u << 20;

    // part may be null (no part fitted); the image file is loaded into it.
    NvChip(const NvChipConfig& config, std::unique_ptr<FlashPart> part);

    BarShape barShape(int index) const override;
    uint32_t read(int index, uint32_t offset, int bytes) override;
    uint32_t readSpan(int index, uint32_t offset, uint8_t* destination, uint32_t length, VirtualClock& clock,
                      uint64_t accessNs) override;
    void write(int index, uint32_t offset, int bytes, uint32_t value) override;
    bool writeChanges(int index, uint32_t offset, int bytes, uint32_t value) const override;
    bool readMayChangeByItself(int index, uint32_t offset) const override;
    void keepAccessLogs(bool keep) override;
    uint64_t nextEventNs() const override;
    void saveImage() override;
    bool imageChanged() const override;
    bool powerUp() override;

    // For tests.
    bool promPinsEnabled() const;
    FlashPart* part() const { return part_.get(); }
    const NvSerialLines& serialLines() const { return lines_; }

private:
    uint32_t readRegister(uint32_t reg);
    uint32_t storedRegister(uint32_t reg) const;
    void writeRegister(uint32_t reg, uint32_t mask, uint32_t value);
    uint8_t readRomByte(uint32_t n);
    uint32_t readRom(uint32_t n, int bytes);
    void writeRom(uint32_t n, int bytes, uint32_t value);
    uint32_t partAddress(uint32_t n) const;
    void powerUpRegisters();
    void loadImage();

    NvChipConfig config_;
    std::unique_ptr<FlashPart> part_;
    ParallelFlash* parallel_;
    SpiFlash* serial_;
    NvSerialLines lines_;
    uint32_t promPins_ = 1;
    std::unordered_map<uint32_t, uint32_t> registers_;
    std::vector<uint8_t> loadedContents_;  // the part as the image file gave it
};

}  // namespace sim
