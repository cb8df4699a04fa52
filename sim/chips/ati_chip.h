// The ATI graphics chip as its PCI function shows it:
//   BAR0 (10h) frame buffer, 128 MB of plain storage (zero at power-up);
//   BAR1 (14h) I/O aperture of 256 bytes, the registers 0..FFh;
//   BAR2 (18h) register aperture of 64 KB, 32-bit registers;
//   expansion ROM range of 128 KB: the ROM window onto the flash part.
// Registers: E0h bits 16..19 = strap and E4h bits 20..23 = rom_type
// (read-only), 30h bit 7 (PCI) or 4Ch bit 1 (PCI Express) passes window writes
// through to the ROM, 1C0h/1C4h are the serial ROM controller, every other bit
// is storage. A parallel part sits behind the board wiring, a serial part
// behind the controller; a part smaller than the window repeats in it, and a
// card without a part reads all ones.
// Not emulated: the display engine, the memory controller, the chip's scratch
// registers' meanings, index/data register pairs in the I/O aperture.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/chips/card.h"
#include "sim/flash/clock.h"
#include "sim/chips/board_wiring.h"
#include "sim/chips/chip_config.h"
#include "sim/flash/flash_part.h"
#include "sim/chips/frame_buffer.h"
#include "sim/chips/serial_rom_controller.h"

namespace sim {

class AtiChip final : public CardDevice {
public:
    static constexpr int kFrameBufferBar = 0, kIoBar = 1, kRegisterBar = 2;
    static constexpr uint32_t kFrameBufferSize = 128u << 20;
    static constexpr uint32_t kIoApertureSize = 256;
    static constexpr uint32_t kRegisterApertureSize = 64u << 10;
    static constexpr uint32_t kRomWindowSize = 128u << 10;

    // part may be null (no part fitted). The image file of config.flash is
    // loaded into it, converted from window order to the part's own order.
    AtiChip(const AtiChipConfig& config, VirtualClock& clock, std::unique_ptr<FlashPart> part);

    BarShape barShape(int index) const override;
    uint32_t romSize() const override { return kRomWindowSize; }
    uint32_t read(int index, uint32_t offset, int bytes) override;
    uint32_t readSpan(int index, uint32_t offset, uint8_t* destination, uint32_t length, VirtualClock& clock,
                      uint64_t accessNs) override;
    void write(int index, uint32_t offset, int bytes, uint32_t value) override;
    StreamedReads streamedReads(int index) override;
    uint32_t writeSpan(int index, uint32_t offset, const uint8_t* source, uint32_t length, VirtualClock& clock,
                       uint64_t accessNs) override;
    bool writeChanges(int index, uint32_t offset, int bytes, uint32_t value) const override;
    uint64_t nextEventNs() const override;
    void saveImage() override;
    bool imageChanged() const override;
    void keepAccessLogs(bool keep) override;
    bool powerUp() override;

    // For tests: what the chip holds, without the side effects of a bus read.
    uint32_t storedRegister(uint32_t offset) const { return registers_[offset / 4]; }
    bool romWritePassThrough() const;
    FlashPart* part() const { return part_.get(); }
    SerialRomController& controller() { return controller_; }
    const BoardWiring& wiring() const { return wiring_; }
    // The part's contents in window order: what the image file holds.
    std::vector<uint8_t> windowImage() const;

private:
    uint32_t readBar(int index, uint32_t offset, int bytes);
    uint32_t readRegister(uint32_t reg);
    void writeRegister(uint32_t reg, uint32_t mask, uint32_t value);
    uint32_t readWindow(uint32_t offset, int bytes);
    void writeWindow(uint32_t offset, int bytes, uint32_t value);
    uint32_t partAddress(uint32_t windowOffset) const;
    void loadImage();
    std::vector<uint8_t> loadedContents_;  // the part as the image file gave it

    AtiChipConfig config_;
    VirtualClock& clock_;
    std::unique_ptr<FlashPart> part_;
    uint32_t partMask_ = 0;
    ParallelFlash* parallel_;
    SpiFlash* serial_;
    BoardWiring wiring_;
    SerialRomController controller_;
    std::vector<uint32_t> registers_;
    FrameBuffer frameBuffer_;
    bool keepLogs_ = true;
};

}  // namespace sim
