// The ATI chip's serial ROM controller: it turns register writes and ROM
// window accesses into SPI frames on the serial part.
//   1C0h control: bits 24..31 prescaler (0 stops the controller), bits 0..7
//        mode (00h idle, 01h write enable, 02h write disable, 08h write
//        status, 10h read status), bit 9 burst with bits 16..23 = count - 1.
//        Bits 8 and 12 (byte 1C1h bits 0 and 4) are read-only busy flags:
//        shifting (0.4 us a byte), and part busy with a program or status
//        write this controller sent (found by polling the part's RDSR).
//   1C4h instruction: bits 16..23, when not 0, replace the mode's opcode
//        (modes 01h, 02h, 08h, 10h); other bits storage.
// Window accesses: idle reads are READ 03h of the bytes read, idle writes a
// program 02h of the bytes written (no write enable of its own); modes 01h,
// 02h, 08h start their command on a write that covers byte 0; mode 10h reads
// answer from the status frame; a burst gathers count written bytes, and
// reads meanwhile are idle reads. Anything else (reads in modes 01h, 02h,
// 08h, writes in mode 10h, other mode values) sends nothing and reads all
// ones. Addresses sent are the window offset within the part's size.
// Write frames are posted: the access returns while the frame shifts. A read
// waits for its response, so it costs its shift time. Any access that starts a
// frame first waits for the one in flight, so no command is dropped.
// Not emulated: the serial clock rate (the prescaler only starts and stops),
// the part seeing a frame before the controller has finished shifting it.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/chips/card.h"
#include "sim/flash/clock.h"
#include "sim/flash/flash_part.h"
#include "sim/chips/spi_frame.h"

namespace sim {

struct SerialFrame {
    uint8_t opcode = 0;
    uint32_t address = 0;     // 0 for frames that carry none
    uint32_t count = 0;       // data bytes after opcode and address, sent or read back
    uint8_t firstData = 0;    // first data byte sent (status value, program byte), else 0
    bool statusPoll = false;  // the controller's own poll behind busy flag bit 4
    bool operator==(const SerialFrame&) const = default;
};

class SerialRomController {
public:
    static constexpr uint32_t kPowerUpControl = 0x09000000;
    static constexpr uint64_t kShiftNsPerByte = 400;
    static constexpr uint32_t kShiftingFlag = 1u << 8;   // byte 1C1h bit 0
    static constexpr uint32_t kPartBusyFlag = 1u << 12;  // byte 1C1h bit 4

    // part may be null (no serial part behind the controller).
    SerialRomController(VirtualClock& clock, SpiFlash* part);

    uint32_t readControl();                        // with live busy flags
    uint32_t storedControl() const { return control_; }
    bool gatheringBurst() const { return burstCount_ != 0; }
    void writeControl(uint32_t value);
    uint32_t instruction() const { return instruction_; }
    void writeInstruction(uint32_t value) {
        instruction_ = value;
        ++setUps_;
    }

    uint32_t readWindow(uint32_t offset, int bytes) {
        // Idle reads are the bytes every procedure reads back: kept inline.
        if (running() && ((control_ & kBurstBit) != 0 || mode() == Idle))
            return readData(offset, bytes);
        return readWindowInMode(offset, bytes);
    }
    void writeWindow(uint32_t offset, int bytes, uint32_t value);
    // Idle reads of one byte each at window offsets offset, offset + 1, ...
    // (taken within the window of windowSize), each followed by accessNs of
    // the CPU's own: their frames and shift times as readWindow gives them,
    // where the part streams its array and no frame is logged. Returns how
    // many it read, 0 when they are to be read one by one.
    uint32_t readIdleBytes(uint32_t offset, uint32_t windowSize, uint8_t* destination, uint32_t length,
                           uint64_t accessNs);
    // The idle window reads from now on as streamed reads (see
    // StreamedReads), where the part streams its array, no frame is in
    // flight and none is logged: each the READ frame of its byte, at the
    // frame's shift time. They hold until the set-up or the part's frames
    // change.
    StreamedReads streamedReads() const;

    // Window writes of one byte each at offsets offset, offset + 1, ...
    // (taken within the window of windowSize), each followed by accessNs of
    // the CPU's own, while a burst gathers them: each burst's frames sent as
    // writeWindow sends them, at the moment its last byte arrives. Returns how
    // many it wrote, 0 when they are to be written one by one.
    uint32_t writeBurstBytes(uint32_t offset, uint32_t windowSize, const uint8_t* source, uint32_t length,
                             uint64_t accessNs);

    uint64_t nextEventNs() const;
    bool writeEnableLatch() const { return latch_; }
    // The frames sent, for tests; a machine that no test reads keeps none.
    const std::vector<SerialFrame>& frames() const { return frames_; }
    void clearFrames() { frames_.clear(); }
    void keepFrames(bool keep) {
        keepFrames_ = keep;
        ++setUps_;
    }

private:
    enum Mode : uint8_t { Idle = 0x00, WriteEnable = 0x01, WriteDisable = 0x02,
                          WriteStatus = 0x08, ReadStatus = 0x10 };
    static constexpr uint32_t kBurstBit = 1u << 9;
    static constexpr size_t kMaxBurst = 256;  // count - 1 is a byte
    static constexpr size_t kAddressedHeader = 4;  // opcode and three address bytes
    static constexpr uint8_t kReadOpcode = 0x03;

    static void putAddressed(uint8_t* frame, uint8_t opcode, uint32_t address) {
        frame[0] = opcode;
        frame[1] = static_cast<uint8_t>(address >> 16);
        frame[2] = static_cast<uint8_t>(address >> 8);
        frame[3] = static_cast<uint8_t>(address);
    }

    bool running() const { return part_ != nullptr && (control_ >> 24) != 0; }
    uint8_t mode() const { return static_cast<uint8_t>(control_ & 0xFF); }
    uint8_t opcodeFor(uint8_t defaultOpcode) const;
    bool overridden() const { return ((instruction_ >> 16) & 0xFF) != 0; }
    uint32_t partAddress(uint32_t offset) const { return offset & addressMask_; }

    void waitForShift() { clock_.advanceTo(shiftEndNs_); }
    void shift(const SerialFrame& frame, std::span<const uint8_t> out, std::span<uint8_t> response = {}) {
        const uint64_t bytes = out.size() + response.size();
        shiftEndNs_ = std::max(shiftEndNs_, clock_.nowNs()) + bytes * kShiftNsPerByte;
        if (keepFrames_)
            logFrame(frame);
        runSpiFrame(*part_, out, response);
    }
    void logFrame(const SerialFrame& frame);
    uint32_t readWindowInMode(uint32_t offset, int bytes);
    uint32_t readData(uint32_t offset, int bytes) {
        waitForShift();
        const uint32_t address = partAddress(offset);
        // The READ frame of a part that streams its array and keeps no trace
        // of it: its bytes straight from the array, at the frame's shift time.
        if (!keepFrames_) {
            if (const std::vector<uint8_t>* array = part_->arrayShownOnRead()) {
                // The clock has reached the end of the last shift: this frame
                // starts now and the read ends with it.
                shiftEndNs_ = clock_.nowNs() + (kAddressedHeader + static_cast<uint64_t>(bytes)) * kShiftNsPerByte;
                clock_.advanceTo(shiftEndNs_);
                const uint8_t* data = array->data();
                const uint32_t arrayMask = static_cast<uint32_t>(array->size() - 1);
                if (bytes == 1)
                    return data[address & arrayMask];
                uint32_t value = 0;
                for (int i = 0; i < bytes; ++i)
                    value |= static_cast<uint32_t>(data[(address + static_cast<uint32_t>(i)) & arrayMask]) << (8 * i);
                return value;
            }
        }
        return readFrame(address, bytes);
    }
    // An idle read as a READ frame on the part.
    uint32_t readFrame(uint32_t address, int bytes);
    uint32_t readStatus(uint32_t offset, int bytes);
    void programBytes(uint32_t offset, std::span<const uint8_t> data);
    void commandAtByteZero(uint8_t value);
    void gatherBurst(uint32_t offset, uint8_t value);
    bool partBusy();

    VirtualClock& clock_;
    SpiFlash* part_;
    uint32_t addressMask_ = 0;
    uint32_t control_ = kPowerUpControl;
    uint32_t instruction_ = 0;
    bool latch_ = false;
    uint64_t shiftEndNs_ = 0;
    bool partBusyPending_ = false;
    uint32_t burstAddress_ = 0;
    std::array<uint8_t, kMaxBurst> burstBytes_{};
    size_t burstCount_ = 0;
    // A status read at window offset n streams n + 1 status bytes and more.
    std::vector<uint8_t> statusResponse_;
    std::vector<SerialFrame> frames_;
    bool keepFrames_ = true;
    // Counts the changes of control, instruction and frame keeping.
    uint64_t setUps_ = 0;
};

}  // namespace sim
