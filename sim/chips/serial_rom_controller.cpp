/*
 * Turns control register state and window accesses into SPI frames on the part, timed on the
 * virtual clock. A frame sent through shift reaches the part at once and moves shiftEndNs_ to the
 * moment its last byte would leave, so the senders call waitForShift first to keep frames in
 * order. Reads wait again for their response, while writes return with the frame still in flight.
 * The bulk paths repeat the timing of the single accesses and must change together with them.
 */
#include "sim/chips/serial_rom_controller.h"

#include <algorithm>

#include "sim/chips/register_lanes.h"
#include "sim/chips/spi_frame.h"

namespace sim {
namespace {

// The instruction register can replace the enable, disable and status opcodes in their modes. Page
// program and the write enable sent before a burst go out as they stand.
constexpr uint8_t kPageProgram = 0x02, kWriteEnable = 0x06, kWriteDisable = 0x04,
                  kWriteStatus = 0x01, kReadStatus = 0x05;

}  // namespace

SerialRomController::SerialRomController(VirtualClock& clock, SpiFlash* part)
    : clock_(clock), part_(part) {
    // Size minus one works as a wrap mask only for a power of two: 10000h bytes give FFFFh, so
    // offset 12345h becomes 2345h. An empty part keeps mask 0, as the subtraction would wrap to
    // all ones.
    if (part_ != nullptr && !part_->contents().empty())
        addressMask_ = static_cast<uint32_t>(part_->contents().size() - 1);
}

uint32_t SerialRomController::readControl() {
    uint32_t value = control_;
    if (clock_.nowNs() < shiftEndNs_)
        value |= kShiftingFlag;
    // This may poll the part, so reading the control register can put a status frame in the log.
    if (partBusy())
        value |= kPartBusyFlag;
    return value;
}

void SerialRomController::writeControl(uint32_t value) {
    // The flags are computed at each read. Dropping them here lets software write back a value it
    // has read without storing a stale busy bit.
    control_ = value & ~(kShiftingFlag | kPartBusyFlag);
    ++setUps_;
    // A new set-up abandons a burst that has not gathered all its bytes.
    burstCount_ = 0;
}

uint32_t SerialRomController::readFrame(uint32_t address, int bytes) {
    uint8_t out[kAddressedHeader];
    putAddressed(out, kReadOpcode, address);
    uint8_t response[4] = {};
    shift({.opcode = kReadOpcode, .address = address, .count = static_cast<uint32_t>(bytes)}, out,
          std::span(response, static_cast<size_t>(bytes)));
    // The CPU's read completes only when the response is in.
    waitForShift();
    // The first byte clocked in is the lowest: 12h then 34h gives 3412h.
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(response[static_cast<size_t>(i)]) << (8 * i);
    return value;
}

uint32_t SerialRomController::readIdleBytes(uint32_t offset, uint32_t windowSize, uint8_t* destination,
                                            uint32_t length, uint64_t accessNs) {
    // Every test here must match the idle path of readWindow, and running() also proves part_ is
    // not null before it is used below.
    if (!running() || ((control_ & kBurstBit) == 0 && mode() != Idle) || keepFrames_)
        return 0;
    const std::vector<uint8_t>* array = part_->arrayShownOnRead();
    if (array == nullptr)
        return 0;
    // The array shown may differ in size from the contents the address mask was built from, so it
    // gets its own mask.
    const uint32_t arrayMask = static_cast<uint32_t>(array->size() - 1);
    // As readData: wait for the frame in flight, shift the READ frame of one
    // byte, wait for its response.
    const uint64_t frameNs = (kAddressedHeader + 1) * kShiftNsPerByte;
    for (uint32_t i = 0; i < length; ++i) {
        waitForShift();
        shiftEndNs_ = std::max(shiftEndNs_, clock_.nowNs()) + frameNs;
        destination[i] = (*array)[partAddress((offset + i) % windowSize) & arrayMask];
        waitForShift();
        clock_.advanceNs(accessNs);
    }
    return length;
}

StreamedReads SerialRomController::streamedReads() const {
    // This method cannot move the clock, so with a frame in flight it offers nothing, where
    // readIdleBytes would wait.
    if (!running() || ((control_ & kBurstBit) == 0 && mode() != Idle) || keepFrames_ || clock_.nowNs() < shiftEndNs_)
        return {};
    const std::vector<uint8_t>* array = part_->arrayShownOnRead();
    if (array == nullptr)
        return {};
    // As readData: with the last frame shifted, a read is its READ frame of one byte.
    return {.bytes = array->data(),
            .mask = addressMask_ & static_cast<uint32_t>(array->size() - 1),
            .readNs = (kAddressedHeader + 1) * kShiftNsPerByte,
            .watched = {&setUps_, &part_->framesBegun()}};
}

uint64_t SerialRomController::nextEventNs() const {
    // Only the end of the shift counts as an event; the part's own program time is not reported
    // here.
    return clock_.nowNs() < shiftEndNs_ ? shiftEndNs_ : kNever;
}

uint8_t SerialRomController::opcodeFor(uint8_t defaultOpcode) const {
    // The cast drops bits 24..31, so an instruction of 12AB0000h sends ABh.
    return overridden() ? static_cast<uint8_t>(instruction_ >> 16) : defaultOpcode;
}


void SerialRomController::logFrame(const SerialFrame& frame) { frames_.push_back(frame); }

uint32_t SerialRomController::readWindowInMode(uint32_t offset, int bytes) {
    if (running() && mode() == ReadStatus)
        return readStatus(offset, bytes);
    return allOnes(bytes);
}

uint32_t SerialRomController::readStatus(uint32_t offset, int bytes) {
    waitForShift();
    const bool native = !overridden();
    // The part repeats its status from the first byte, so a one-byte read at offset 2 clocks in
    // three bytes and returns the third. With the opcode that is four bytes, or 1600 ns.
    const uint32_t responseBytes = offset + static_cast<uint32_t>(bytes);
    const uint8_t opcode = opcodeFor(kReadStatus);
    statusResponse_.resize(responseBytes);
    const std::span<const uint8_t> out(&opcode, 1);
    shift({.opcode = opcode, .count = responseBytes}, out, statusResponse_);
    const std::vector<uint8_t>& response = statusResponse_;
    waitForShift();
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        uint8_t byte = response[offset + static_cast<size_t>(i)];
        // A replaced opcode may answer with something other than status, so its bytes pass
        // unchanged. Native status 03h becomes 90h, and 00h becomes 10h while the latch is set.
        if (native) {
            // The controller's own layout: busy in bit 7, write enabled in bit 4
            // when either its own latch or the part's is set.
            const bool busy = byte & 0x01, enabled = latch_ || (byte & 0x02);
            byte = static_cast<uint8_t>((busy ? 0x80 : 0) | (enabled ? 0x10 : 0));
        }
        value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return value;
}

void SerialRomController::writeWindow(uint32_t offset, int bytes, uint32_t value) {
    if (!running())
        return;
    const auto byteAt = [&](int i) { return static_cast<uint8_t>(value >> (8 * i)); };
    // Burst is tested before the mode, so the mode bits have no effect on writes while it is set.
    if (control_ & kBurstBit) {
        for (int i = 0; i < bytes; ++i)
            gatherBurst(offset + static_cast<uint32_t>(i), byteAt(i));
        return;
    }
    switch (mode()) {
    case Idle: {
        uint8_t data[4];
        for (int i = 0; i < bytes; ++i)
            data[i] = byteAt(i);
        programBytes(offset, std::span(data, static_cast<size_t>(bytes)));
        return;
    }
    case WriteEnable:
    case WriteDisable:
    case WriteStatus:
        // These commands start on a write that covers window byte 0.
        if (offset == 0)
            commandAtByteZero(byteAt(0));
        return;
    default:
        return;  // read status, unknown modes: writes do nothing
    }
}

uint32_t SerialRomController::writeBurstBytes(uint32_t offset, uint32_t windowSize, const uint8_t* source,
                                              uint32_t length, uint64_t accessNs) {
    if (!running() || (control_ & kBurstBit) == 0)
        return 0;
    // The field holds count minus one, giving 1 to 256. burstCount_ stays below count between
    // calls because writeControl, the one place count can change, clears it; the subtraction below
    // relies on that.
    const size_t count = ((control_ >> 16) & 0xFF) + 1;
    // With count 4 and six bytes from an empty burst, three are copied, the fourth goes through
    // gatherBurst and sends the frames, and the last two stay gathered for a later write.
    for (uint32_t i = 0; i < length;) {
        // The bytes before the one that completes the burst are only gathered.
        const uint32_t gathered = static_cast<uint32_t>(std::min<size_t>(length - i, count - 1 - burstCount_));
        if (gathered != 0) {
            if (burstCount_ == 0)
                burstAddress_ = (offset + i) % windowSize;
            std::copy(source + i, source + i + gathered, burstBytes_.begin() + static_cast<ptrdiff_t>(burstCount_));
            burstCount_ += gathered;
            clock_.advanceNs(gathered * accessNs);
            i += gathered;
        }
        // The completing byte is handed over before its access time is added, so the frames start
        // at the same moment as with single writes.
        if (i < length) {
            gatherBurst((offset + i) % windowSize, source[i]);
            clock_.advanceNs(accessNs);
            ++i;
        }
    }
    return length;
}

void SerialRomController::programBytes(uint32_t offset, std::span<const uint8_t> data) {
    waitForShift();
    const uint32_t address = partAddress(offset);
    // Room for the header and the largest burst, 260 bytes in all.
    uint8_t out[kAddressedHeader + kMaxBurst];
    putAddressed(out, kPageProgram, address);
    std::copy(data.begin(), data.end(), out + kAddressedHeader);
    shift({.opcode = kPageProgram, .address = address, .count = static_cast<uint32_t>(data.size()),
           .firstData = data.empty() ? uint8_t{0} : data.front()},
          std::span(out, kAddressedHeader + data.size()));
    // From here partBusy polls the part until its busy bit clears.
    partBusyPending_ = true;
}

void SerialRomController::commandAtByteZero(uint8_t value) {
    waitForShift();
    switch (mode()) {
    case WriteEnable: {
        const uint8_t opcode = opcodeFor(kWriteEnable);
        // Only the controller's own write enable sets its latch.
        if (!overridden())
            latch_ = true;
        shift({.opcode = opcode}, std::span(&opcode, 1));
        return;
    }
    case WriteDisable: {
        const uint8_t opcode = opcodeFor(kWriteDisable);
        // The latch is cleared even when the opcode is replaced, unlike write enable, which sets
        // it only for the native opcode.
        latch_ = false;
        shift({.opcode = opcode}, std::span(&opcode, 1));
        return;
    }
    case WriteStatus: {
        const uint8_t opcode = opcodeFor(kWriteStatus);
        const uint8_t out[] = {opcode, value};
        shift({.opcode = opcode, .count = 1, .firstData = value}, out);
        partBusyPending_ = true;
        return;
    }
    default:
        return;
    }
}

void SerialRomController::gatherBurst(uint32_t offset, uint8_t value) {
    // Only the first byte's offset is kept. Later bytes are programmed in the order they arrive,
    // whatever offsets they were written to.
    if (burstCount_ == 0)
        burstAddress_ = offset;
    burstBytes_[burstCount_++] = value;
    const size_t count = ((control_ >> 16) & 0xFF) + 1;
    if (burstCount_ < count)
        return;
    waitForShift();
    // The part drops its write enable after every program; the controller's
    // latch stands for the software's one write enable over many bursts.
    if (latch_) {
        const uint8_t writeEnable = kWriteEnable;
        shift({.opcode = kWriteEnable}, std::span(&writeEnable, 1));
    }
    // programBytes waits for the write enable frame to finish before its own starts.
    programBytes(burstAddress_, std::span(burstBytes_.data(), burstCount_));
    burstCount_ = 0;
}

bool SerialRomController::partBusy() {
    if (!partBusyPending_)
        return false;
    // The part has already been given the frame, but to software it is still on the wire, so the
    // answer is busy without a poll.
    if (clock_.nowNs() < shiftEndNs_ || part_ == nullptr)
        return true;
    const uint8_t readStatus = kReadStatus;
    uint8_t status[1];
    // The poll bypasses shift, so it takes no shift time and does not raise the shifting flag.
    runSpiFrame(*part_, std::span(&readStatus, 1), status);
    if (keepFrames_)
        logFrame({.opcode = kReadStatus, .count = 1, .statusPoll = true});
    if (status[0] & 0x01)
        return true;
    partBusyPending_ = false;
    return false;
}

}  // namespace sim
