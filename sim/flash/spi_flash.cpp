#include "sim/flash/spi_flash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {
namespace {

constexpr uint8_t kFloat = 0xFF;
constexpr uint8_t kBusyBit = 0x01;
constexpr uint8_t kWelBit = 0x02;
constexpr uint8_t kAaiBit = 0x40;
constexpr uint8_t kEraseConfirm = 0xD0;

FlashAction actionOf(SpiOp op) {
    switch (op) {
    case SpiOp::WriteEnable: return FlashAction::WriteEnable;
    case SpiOp::WriteDisable: return FlashAction::WriteDisable;
    case SpiOp::WriteStatus: return FlashAction::WriteStatus;
    case SpiOp::EnableWriteStatus: return FlashAction::EnableWriteStatus;
    case SpiOp::PageProgram:
    case SpiOp::AutoIncrement:
    case SpiOp::TrailedByteProgram: return FlashAction::Program;
    case SpiOp::SectorErase: return FlashAction::SectorErase;
    case SpiOp::BlockErase: return FlashAction::BlockErase;
    case SpiOp::ChipErase:
    case SpiOp::ConfirmedChipErase: return FlashAction::ChipErase;
    default: return FlashAction::ReadId;
    }
}

// Reads answer whatever the frame length; nothing to carry out at CS# high.
bool isReadOp(SpiOp op) {
    return op == SpiOp::ReadStatus || op == SpiOp::Read || op == SpiOp::FastRead ||
           op == SpiOp::ReadyStream;
}

}  // namespace

SpiFlashChip::SpiFlashChip(const SpiPart& part, VirtualClock& clock, const FlashSetup& setup)
    : part_(part),
      clock_(clock),
      setup_(setup),
      name_(part.name),
      array_(part.size, setup.faults.stuck),
      pageBytes_(part.pageSize, 0xFF) {
    // A later row entry for the same opcode is the one that counts.
    for (const SpiCommand& command : part_.commands)
        if (command.op != SpiOp::None)
            decoded_[command.opcode].op = command.op;
    for (size_t i = 0; i < std::size(part_.ids); ++i)
        if (part_.ids[i].form != IdForm::None)
            decoded_[part_.ids[i].opcode].id = static_cast<int8_t>(i);
    if (setup_.protectedAtPowerUp)
        statusBits_ = part_.bpMask;
    if (setup_.faults.busy)
        busy_.startForever();
}

// Every latch and the frame under way as the constructor leaves them; the
// opcode table stays, it depends on the row alone.
bool SpiFlashChip::powerUp() {
    array_.powerUp();
    busy_ = BusyTimer{};
    if (setup_.faults.busy)
        busy_.startForever();
    log_.clear();
    statusBits_ = setup_.protectedAtPowerUp ? part_.bpMask : 0;
    wel_ = false;
    aai_ = false;
    aaiAddress_ = 0;
    ewsrArmed_ = false;
    clearWelAtEnd_ = false;
    endAaiAtEnd_ = false;
    selected_ = false;
    count_ = 0;
    std::fill(std::begin(header_), std::end(header_), uint8_t{0});
    op_ = SpiOp::None;
    id_ = nullptr;
    fate_ = Fate::Active;
    ewsrThisFrame_ = false;
    std::fill(pageBytes_.begin(), pageBytes_.end(), uint8_t{0xFF});
    arrayStreams_ = false;
    bitCount_ = 0;
    shiftIn_ = 0;
    outLatched_ = false;
    outByte_ = 0xFF;
    return true;
}

void SpiFlashChip::note(FlashAction action, FlashOutcome outcome, uint32_t address,
                        uint32_t length) {
    if (keepLog_)
        log_.push_back({clock_.nowNs(), action, outcome, address, length});
}

// ---- what the part shows ---------------------------------------------------

bool SpiFlashChip::wel() const {
    if (setup_.faults.welStuck)
        return true;
    return wel_ && !(clearWelAtEnd_ && busy_.finished(clock_.nowNs()));
}

bool SpiFlashChip::aai() const {
    return aai_ && !(endAaiAtEnd_ && busy_.finished(clock_.nowNs()));
}

uint8_t SpiFlashChip::status() const {
    uint8_t value = statusBits_;
    if (busy())
        value |= kBusyBit;
    if (wel())
        value |= kWelBit;
    if (aai())
        value |= kAaiBit;
    return value;
}

void SpiFlashChip::settle() {
    if (!busy_.finished(clock_.nowNs()))
        return;
    if (clearWelAtEnd_)
        wel_ = false;
    if (endAaiAtEnd_)
        aai_ = false;
    clearWelAtEnd_ = endAaiAtEnd_ = false;
    busy_.stop();
}

// A READ frame then streams the array and leaves nothing behind: the part
// takes READ, is idle, in no auto-increment mode, has no EWSR waiting for
// the next frame, and no counter watches its bus.
// Once so, it stays so until the next frame (CS# low): an idle part starts
// nothing by itself, so the answer is kept for the window's byte reads.
const std::vector<uint8_t>* SpiFlashChip::arrayShownOnRead() {
    if (arrayStreams_)
        return &array_.bytes();
    settle();
    if (decoded_[0x03].op != SpiOp::Read || selected_ || busy() || aai_ || ewsrArmed_ || setup_.onBusWrite)
        return nullptr;
    arrayStreams_ = true;
    return &array_.bytes();
}

uint32_t SpiFlashChip::frameAddress() const {
    return ((uint32_t{header_[1]} << 16) | (uint32_t{header_[2]} << 8) | header_[3]) &
           array_.mask();
}

uint32_t SpiFlashChip::protectedBytes() const {
    if (part_.bpMask == 0)
        return 0;
    int shift = std::countr_zero(part_.bpMask);
    unsigned top = (1u << std::popcount(part_.bpMask)) - 1;
    unsigned bp = (statusBits_ & part_.bpMask) >> shift;
    return bp == 0 ? 0 : array_.size() >> (top - bp);
}

bool SpiFlashChip::isProtected(uint32_t begin, uint32_t length) const {
    uint32_t protectedFrom = array_.size() - protectedBytes();
    return begin + length > protectedFrom;
}

uint8_t SpiFlashChip::idValue(IdByte byte) const {
    switch (byte) {
    case IdByte::Maker: return setup_.hasIdOverride ? setup_.idMaker : part_.maker;
    case IdByte::Device: return setup_.hasIdOverride ? setup_.idDevice : part_.device;
    case IdByte::Continuation: return 0x7F;
    }
    return kFloat;
}

uint8_t SpiFlashChip::idStreamByte(uint32_t index) const {
    auto raw = [this](uint32_t k) -> uint8_t {
        switch (id_->form) {
        case IdForm::Once:
            for (uint8_t i = 0; i < id_->count; ++i) {
                uint32_t width = id_->bytes[i] == IdByte::Maker ? setup_.idContinuations + 1u : 1u;
                if (k < width)
                    return k + 1 < width ? 0x7F : idValue(id_->bytes[i]);
                k -= width;
            }
            return kFloat;
        case IdForm::Repeat: return idValue(id_->bytes[k % id_->count]);
        case IdForm::Alternate: {
            uint32_t start = id_->addressBytes ? (header_[id_->addressBytes] & 1) : 0;
            return idValue((k + start) % 2 ? IdByte::Device : IdByte::Maker);
        }
        case IdForm::None: break;
        }
        return kFloat;
    };
    if (!id_->oneBitLate)
        return raw(index);
    uint8_t carried = index > 0 ? static_cast<uint8_t>((raw(index - 1) & 1) << 7) : 0;
    return static_cast<uint8_t>(carried | (raw(index) >> 1));
}

uint8_t SpiFlashChip::outputFor(uint32_t position) const {
    if (position == 0 || fate_ != Fate::Active)
        return kFloat;
    switch (op_) {
    case SpiOp::ReadStatus: return status();
    case SpiOp::ReadyStream: return busy() ? 0x00 : 0x01;
    case SpiOp::Read:
        return position >= 4 ? array_.at(frameAddress() + position - 4) : kFloat;
    case SpiOp::FastRead:
        return position >= 5 ? array_.at(frameAddress() + position - 5) : kFloat;
    default: break;
    }
    if (id_ && position >= 1u + id_->addressBytes)
        return idStreamByte(position - 1 - id_->addressBytes);
    return kFloat;
}

// ---- the bus ------------------------------------------------------------------

void SpiFlashChip::select() {
    settle();
    selected_ = true;
    ++framesBegun_;
    arrayStreams_ = false;
    count_ = 0;
    op_ = SpiOp::None;
    id_ = nullptr;
    fate_ = Fate::Active;
    bitCount_ = 0;
    shiftIn_ = 0;
    outLatched_ = false;
    // EWSR opens the status register for the next frame only.
    ewsrThisFrame_ = ewsrArmed_;
    ewsrArmed_ = false;
}

inline uint8_t SpiFlashChip::exchange(uint8_t mosi) {
    if (!selected_)
        return kFloat;
    settle();
    uint8_t out = outLatched_ ? outByte_ : outputFor(count_);
    takeByte(mosi);
    return out;
}

uint8_t SpiFlashChip::transfer(uint8_t mosi) { return exchange(mosi); }

// Byte by byte where a counter watches every byte on the bus (the power_cut
// fault); otherwise at once: nothing but CS# high acts on a frame (a page
// program only fills its buffer before it), and the clock stands still inside
// this call, so each byte answers what outputFor says of its position.
void SpiFlashChip::frame(std::span<const uint8_t> out, std::span<uint8_t> response) {
    select();
    const size_t total = out.size() + response.size();
    const uint8_t opcode = out.empty() ? 0x00 : out[0];
    if (total == 0 || setup_.onBusWrite) {
        for (uint8_t byte : out)
            exchange(byte);
        for (uint8_t& byte : response)
            byte = exchange(0x00);
    } else {
        // The header keeps the first bytes clocked in, 00h for those of the response.
        const size_t headerBytes = std::min(total, sizeof header_);
        size_t i = 0;
        if (out.size() >= 4) {  // an opcode and three address bytes, the usual start
            std::memcpy(header_, out.data(), 4);
            i = 4;
        }
        for (; i < headerBytes; ++i)
            header_[i] = i < out.size() ? out[i] : 0x00;
        classifyOpcode(opcode);
        if (op_ == SpiOp::PageProgram)
            loadPage(out, total);
        count_ = static_cast<uint32_t>(total);
        if (op_ == SpiOp::Read && fate_ == Fate::Active && out.size() >= 4) {
            // READ streams the array from the address onwards.
            const uint32_t address = frameAddress() + static_cast<uint32_t>(out.size() - 4);
            for (size_t k = 0; k < response.size(); ++k)
                response[k] = array_.at(address + static_cast<uint32_t>(k));
            // CS# high ends a read and nothing more; the part settled at CS# low
            // and the clock has not moved since.
            selected_ = false;
            return;
        }
        for (size_t k = 0; k < response.size(); ++k)
            response[k] = outputFor(static_cast<uint32_t>(out.size() + k));
    }
    deselect();
}

void SpiFlashChip::clockBit(bool mosi) {
    if (!selected_)
        return;
    settle();
    if (!outLatched_) {
        outByte_ = outputFor(count_);
        outLatched_ = true;
    }
    shiftIn_ = static_cast<uint8_t>((shiftIn_ << 1) | (mosi ? 1 : 0));
    if (++bitCount_ == 8) {
        bitCount_ = 0;
        takeByte(shiftIn_);
    }
}

bool SpiFlashChip::outputBit() const {
    if (!selected_)
        return true;  // SO floats, the pull-up reads 1
    if (!outLatched_) {
        outByte_ = outputFor(count_);
        outLatched_ = true;
    }
    return (outByte_ >> (7 - bitCount_)) & 1;
}

void SpiFlashChip::takeByte(uint8_t mosi) {
    if (count_ < sizeof header_)
        header_[count_] = mosi;
    if (count_ == 0)
        decodeOpcode(mosi);
    else if (op_ == SpiOp::PageProgram && fate_ == Fate::Active && count_ >= 4) {
        uint32_t offset = (frameAddress() + count_ - 4) & (part_.pageSize - 1);
        pageBytes_[offset] = mosi;
    }
    ++count_;
    outLatched_ = false;
    if (setup_.onBusWrite)
        setup_.onBusWrite();
}

inline void SpiFlashChip::classifyOpcode(uint8_t opcode) {
    op_ = decoded_[opcode].op;
    id_ = decoded_[opcode].id < 0 ? nullptr : &part_.ids[decoded_[opcode].id];
    if (op_ == SpiOp::None && !id_)
        fate_ = Fate::Unknown;
    else if (busy() && op_ != SpiOp::ReadStatus && op_ != SpiOp::ReadyStream)
        fate_ = Fate::IgnoredBusy;
    else if (aai() && op_ != SpiOp::AutoIncrement && op_ != SpiOp::ReadStatus &&
             op_ != SpiOp::WriteDisable)
        fate_ = Fate::IgnoredInMode;
}

// The page buffer as takeByte fills it from the bytes after the address
// (response bytes clock in as 00h). Bytes wrap inside the page, so only the
// last page-worth of them stays.
void SpiFlashChip::loadPage(std::span<const uint8_t> out, size_t total) {
    std::fill(pageBytes_.begin(), pageBytes_.end(), 0xFF);
    if (fate_ != Fate::Active || total <= 4)
        return;
    const uint32_t address = frameAddress();
    const uint32_t pageMask = part_.pageSize - 1;
    // At most a page-worth of positions: each lands on a byte of its own, in
    // runs up to the page's end.
    for (size_t position = total - std::min<size_t>(total - 4, part_.pageSize); position < total;) {
        const uint32_t offset = (address + static_cast<uint32_t>(position) - 4) & pageMask;
        const size_t run = std::min<size_t>(total - position, part_.pageSize - offset);
        const size_t sent = position < out.size() ? std::min(run, out.size() - position) : 0;
        std::copy_n(out.begin() + static_cast<ptrdiff_t>(position), sent, pageBytes_.begin() + offset);
        std::fill_n(pageBytes_.begin() + offset + static_cast<ptrdiff_t>(sent), run - sent, uint8_t{0x00});
        position += run;
    }
}

void SpiFlashChip::decodeOpcode(uint8_t opcode) {
    classifyOpcode(opcode);
    if (op_ == SpiOp::PageProgram)
        std::fill(pageBytes_.begin(), pageBytes_.end(), 0xFF);
}

void SpiFlashChip::deselect() {
    if (!selected_)
        return;
    settle();
    selected_ = false;
    bool wholeBytes = bitCount_ == 0;
    bitCount_ = 0;
    if (count_ == 0 || isReadOp(op_))
        return;
    FlashAction action = actionOf(op_);
    switch (fate_) {
    case Fate::Unknown:
        note(FlashAction::UnknownCommand, FlashOutcome::Ignored, header_[0]);
        return;
    case Fate::IgnoredBusy:
        note(action, FlashOutcome::IgnoredBusy, header_[0]);
        return;
    case Fate::IgnoredInMode:
        note(action, FlashOutcome::IgnoredInMode, header_[0]);
        return;
    case Fate::Active:
        break;
    }
    if (!wholeBytes) {
        note(action, FlashOutcome::IgnoredBadFrame, header_[0], count_);
        return;
    }
    execute();
}

// ---- commands, at CS# high ---------------------------------------------------

void SpiFlashChip::execute() {
    auto badFrame = [this] { note(actionOf(op_), FlashOutcome::IgnoredBadFrame, header_[0], count_); };
    if (id_ && op_ == SpiOp::None) {
        note(FlashAction::ReadId, FlashOutcome::Done, header_[0]);
        return;
    }
    switch (op_) {
    case SpiOp::WriteEnable:
        if (count_ != 1)
            return badFrame();
        wel_ = true;
        note(FlashAction::WriteEnable, FlashOutcome::Done);
        break;
    case SpiOp::WriteDisable:
        if (count_ != 1)
            return badFrame();
        wel_ = false;
        aai_ = false;
        note(FlashAction::WriteDisable, FlashOutcome::Done);
        break;
    case SpiOp::EnableWriteStatus:
        if (count_ != 1)
            return badFrame();
        ewsrArmed_ = true;
        note(FlashAction::EnableWriteStatus, FlashOutcome::Done);
        break;
    case SpiOp::WriteStatus:
        if (count_ != 2)
            return badFrame();
        writeStatus();
        break;
    case SpiOp::PageProgram:
        if (count_ < 5)
            return badFrame();
        program(frameAddress());
        break;
    case SpiOp::AutoIncrement:
        autoIncrement();
        break;
    case SpiOp::SectorErase:
    case SpiOp::BlockErase: {
        if (count_ != 4)
            return badFrame();
        bool sector = op_ == SpiOp::SectorErase;
        uint32_t unit = sector ? part_.sectorSize : part_.blockSize;
        erase(actionOf(op_), frameAddress() & ~(unit - 1), unit,
              sector ? part_.sectorEraseMs : part_.blockEraseMs);
        break;
    }
    case SpiOp::ChipErase:
        if (count_ != 1)
            return badFrame();
        erase(FlashAction::ChipErase, 0, array_.size(), part_.chipEraseMs);
        break;
    case SpiOp::ConfirmedChipErase:
        if (count_ != 6 || header_[4] != kEraseConfirm)
            return badFrame();
        erase(FlashAction::ChipErase, 0, array_.size(), part_.chipEraseMs);
        break;
    case SpiOp::TrailedByteProgram:
        if (count_ != 6)
            return badFrame();
        if (setup_.faults.ignoreWrites)
            return note(FlashAction::Program, FlashOutcome::IgnoredByFault, frameAddress(), 1);
        array_.program(frameAddress(), header_[4]);
        startOperation(part_.programUs * kUs);
        note(FlashAction::Program, FlashOutcome::Done, frameAddress(), 1);
        break;
    default:
        break;
    }
}

// The checks every program and erase passes, in the order the part makes them.
bool SpiFlashChip::mayWrite(FlashAction action, uint32_t address, uint32_t length) {
    if (!wel() && !setup_.faults.unprotectedWrites) {
        note(action, FlashOutcome::IgnoredNotWriteEnabled, address, length);
        return false;
    }
    bool chipErase = action == FlashAction::ChipErase;
    if (chipErase ? (statusBits_ & part_.bpMask) != 0 : isProtected(address, length)) {
        note(action, FlashOutcome::IgnoredProtected, address, length);
        return false;
    }
    if (setup_.faults.ignoreWrites) {
        note(action, FlashOutcome::IgnoredByFault, address, length);
        return false;
    }
    return true;
}

void SpiFlashChip::program(uint32_t address) {
    uint32_t page = address & ~(part_.pageSize - 1);
    uint32_t bytes = std::min<uint32_t>(count_ - 4, part_.pageSize);
    if (!mayWrite(FlashAction::Program, page, part_.pageSize))
        return;
    // A byte of the buffer that no data reached is FFh: it programs nothing.
    array_.program(page, pageBytes_.data(), part_.pageSize);
    startOperation((part_.programUs + part_.programUsPerByte * bytes) * kUs);
    note(FlashAction::Program, FlashOutcome::Done, address, bytes);
}

void SpiFlashChip::autoIncrement() {
    // The first frame carries the address and a byte; each later one a byte.
    bool first = !aai_;
    if (count_ != (first ? 5u : 2u))
        return note(FlashAction::Program, FlashOutcome::IgnoredBadFrame, header_[0], count_);
    uint32_t address = first ? frameAddress() : aaiAddress_;
    uint8_t data = first ? header_[4] : header_[1];
    if (!mayWrite(FlashAction::Program, address, 1))
        return;
    array_.program(address, data);
    aai_ = true;
    aaiAddress_ = address + 1;
    // Reaching the top of the array ends the mode, as WRDI would.
    bool top = aaiAddress_ >= array_.size();
    startOperation(part_.programUs * kUs, false, top);
    note(FlashAction::Program, FlashOutcome::Done, address, 1);
}

void SpiFlashChip::erase(FlashAction action, uint32_t begin, uint32_t length, uint32_t ms) {
    if (!mayWrite(action, begin, length))
        return;
    array_.erase(begin, length);
    startOperation(ms * kMs, setup_.faults.eraseHangs);
    note(action, FlashOutcome::Done, begin, length);
}

void SpiFlashChip::writeStatus() {
    if (!wel() && !ewsrThisFrame_) {
        note(FlashAction::WriteStatus, FlashOutcome::IgnoredNotWriteEnabled, 0, header_[1]);
        return;
    }
    statusBits_ = static_cast<uint8_t>((statusBits_ & ~part_.statusWritable) |
                                       (header_[1] & part_.statusWritable));
    startOperation(part_.writeStatusUs * kUs);
    note(FlashAction::WriteStatus, FlashOutcome::Done, 0, header_[1]);
}

// Program, erase and WRSR end by clearing WEL; an auto-increment byte keeps it
// (and the mode) unless it was the last byte of the array.
void SpiFlashChip::startOperation(uint64_t durationNs, bool forever, bool lastAutoIncrementByte) {
    bool inAai = op_ == SpiOp::AutoIncrement;
    clearWelAtEnd_ = !inAai || lastAutoIncrementByte;
    endAaiAtEnd_ = inAai && lastAutoIncrementByte;
    if (forever)
        busy_.startForever();
    else
        busy_.start(clock_.nowNs(), durationNs);
    settle();  // a zero-length operation is over at once
}

}  // namespace sim
