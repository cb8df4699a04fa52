// SPI serial flash (AT25F, M25P and clones, SST25VF, Pm25LV, and the frames
// known for SST45LF010). A command is one frame from CS# low to CS# high:
// the opcode, then address, dummy and data bytes. Program, erase and WRSR
// start at CS# high, and only when the frame has the command's byte count
// (a whole number of bytes). Status: bit 0 busy, bit 1 WEL, the part's BP
// bits, bit 6 auto-increment mode where the part has it. WEL is set by WREN,
// cleared by WRDI and at the end of every program, erase and WRSR; program
// and erase need it, WRSR needs it or (where the part has EWSR) an EWSR in
// the frame just before. Program and erase inside the BP-protected top of the
// array are ignored, chip erase while any BP bit is set. While busy only RDSR
// is answered; RDSR streams the status, updated every byte. Program ANDs;
// page program wraps inside its page (only the last page-worth counts);
// READ streams and wraps at the end of the array. An unknown opcode leaves
// SO floating (FFh) until CS# rises. Bit level (SPI mode 0): the part latches
// SI on the rising edge of SCK and shifts out its next bit after the falling
// edge; the first bit of an output byte is valid before that byte's first
// rising edge.
//
// The SST45LF010 frames are unverified (no datasheet detail was at hand): a
// chip erase sent as 60h, three address bytes, D0h, 00h after a WREN; a byte
// program 10h, three address bytes, the data, 00h, with no write enable; a
// ready stream 9Fh whose bytes have bit 0 = 1 once the part is ready; READ
// with FFh (and 03h); and 90h answering maker and device one bit late.
//
// Not emulated: deep power-down (B9h) and the release from it, the WP# and
// HOLD# pins (so SRWD, WPEN and BPL are plain storage bits), non-volatile
// status bits across runs, clock-frequency limits, the word-AAI (ADh) of
// later SST parts, the exact protected ranges of each part's BP table (every
// part protects the top size >> (max - BP) bytes, all of it at the top value),
// and the output of a part between commands other than floating.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash/busy_timer.h"
#include "sim/flash/flash_array.h"
#include "sim/flash/flash_part.h"

namespace sim {

enum class SpiOp : uint8_t {
    None,
    WriteEnable,        // WREN
    WriteDisable,       // WRDI (also ends auto-increment mode)
    ReadStatus,         // RDSR, streaming
    WriteStatus,        // WRSR + status byte
    EnableWriteStatus,  // EWSR: the next frame may be a WRSR without WEL
    Read,               // + 3 address bytes, streaming data
    FastRead,           // + 3 address bytes + 1 dummy
    PageProgram,        // + 3 address bytes + data (wraps in the page)
    AutoIncrement,      // SST AAI: + 3 address bytes + 1 data byte, then + 1 data byte
    SectorErase,        // + 3 address bytes
    BlockErase,         // + 3 address bytes
    ChipErase,
    // SST45LF010 frames (unverified).
    ReadyStream,         // streaming bytes, bit 0 = 1 when ready
    ConfirmedChipErase,  // + 3 address bytes + D0h + 1 byte
    TrailedByteProgram,  // + 3 address bytes + data + 1 byte, no write enable needed
};

struct SpiCommand {
    uint8_t opcode = 0;
    SpiOp op = SpiOp::None;
};

// What a byte of an ID answer holds; the ID override replaces Maker and Device.
enum class IdByte : uint8_t { Maker, Device, Continuation /* 7Fh */ };

enum class IdForm : uint8_t {
    None,
    Once,       // the bytes once, then SO floats
    Repeat,     // the bytes over and over
    Alternate,  // maker, device, maker, ... starting at the device when address bit 0 is 1
};

struct SpiIdAnswer {
    uint8_t opcode = 0;
    uint8_t addressBytes = 0;  // dummy or address bytes before the answer
    IdForm form = IdForm::None;
    IdByte bytes[3] = {};
    uint8_t count = 0;
    bool oneBitLate = false;  // every answer bit comes one clock late (SST45LF010, unverified)
};

// One row of the SPI catalogue.
struct SpiPart {
    std::string_view name = {};
    uint8_t maker = 0, device = 0;
    uint32_t size = 0;
    uint32_t pageSize = 0;  // page program wraps inside this (1 = one byte a program)
    std::span<const SpiCommand> commands = {};
    SpiIdAnswer ids[2] = {};
    uint8_t bpMask = 0;          // BP bits in the status register
    uint8_t statusWritable = 0;  // bits WRSR changes (BP and SRWD/WPEN/BPL)
    bool protectedByDefault = false;
    uint32_t sectorSize = 0, blockSize = 0;  // units of SectorErase and BlockErase
    uint32_t programUs = 0;         // a program (page, byte, auto-increment byte)
    uint32_t programUsPerByte = 0;  // added for every byte of a page program
    uint32_t sectorEraseMs = 0, blockEraseMs = 0, chipEraseMs = 0;
    uint32_t writeStatusUs = 0;
    std::string_view sameIdAs = {};  // another row answering the same IDs (see its comment)
};

class SpiFlashChip final : public SpiFlash {
public:
    SpiFlashChip(const SpiPart& part, VirtualClock& clock, const FlashSetup& setup);

    const std::string& name() const override { return name_; }
    std::vector<uint8_t>& contents() override { return array_.bytes(); }
    uint64_t nextEventNs() const override { return busy_.endNs(clock_.nowNs()); }
    const FlashLog& accessLog() const override { return log_; }
    const std::vector<uint8_t>* arrayShownOnRead() override;
    bool powerUp() override;

    void select() override;
    uint8_t transfer(uint8_t mosi) override;
    void deselect() override;
    void frame(std::span<const uint8_t> out, std::span<uint8_t> response) override;
    void clockBit(bool mosi) override;
    bool outputBit() const override;

    uint8_t status() const;

private:
    enum class Fate { Active, IgnoredBusy, IgnoredInMode, Unknown };

    void settle();
    bool wel() const;
    bool aai() const;
    bool busy() const { return busy_.busy(clock_.nowNs()); }
    uint32_t frameAddress() const;
    uint32_t protectedBytes() const;
    bool isProtected(uint32_t begin, uint32_t length) const;
    uint8_t outputFor(uint32_t position) const;
    uint8_t idStreamByte(uint32_t index) const;
    uint8_t idValue(IdByte byte) const;

    uint8_t exchange(uint8_t mosi);
    void takeByte(uint8_t mosi);
    void classifyOpcode(uint8_t opcode);
    void decodeOpcode(uint8_t opcode);
    void loadPage(std::span<const uint8_t> out, size_t total);
    void execute();
    bool mayWrite(FlashAction action, uint32_t address, uint32_t length);
    void program(uint32_t address);
    void autoIncrement();
    void erase(FlashAction action, uint32_t begin, uint32_t length, uint32_t ms);
    void writeStatus();
    void startOperation(uint64_t durationNs, bool forever = false,
                        bool lastAutoIncrementByte = false);
    void note(FlashAction action, FlashOutcome outcome, uint32_t address = 0, uint32_t length = 0);

    // What each opcode starts, looked up once per frame; built from the row.
    struct Decoded {
        SpiOp op = SpiOp::None;
        int8_t id = -1;  // index in part_.ids, -1 = none
    };

    SpiPart part_;
    std::array<Decoded, 256> decoded_{};
    VirtualClock& clock_;
    FlashSetup setup_;
    std::string name_;
    FlashArray array_;
    BusyTimer busy_;
    FlashLog log_;

    // Status register and latches.
    uint8_t statusBits_ = 0;  // BP and storage bits
    bool wel_ = false;
    bool aai_ = false;
    uint32_t aaiAddress_ = 0;
    bool ewsrArmed_ = false;
    bool clearWelAtEnd_ = false;
    bool endAaiAtEnd_ = false;

    // arrayShownOnRead() found the array streaming and no frame came since.
    bool arrayStreams_ = false;

    // The frame under way.
    bool selected_ = false;
    uint32_t count_ = 0;  // bytes clocked in
    uint8_t header_[8] = {};
    SpiOp op_ = SpiOp::None;
    const SpiIdAnswer* id_ = nullptr;
    Fate fate_ = Fate::Active;
    bool ewsrThisFrame_ = false;
    std::vector<uint8_t> pageBytes_;  // the page buffer, FFh where no data came

    // Bit level: input shift register and the output byte latched for this byte.
    int bitCount_ = 0;
    uint8_t shiftIn_ = 0;
    mutable bool outLatched_ = false;
    mutable uint8_t outByte_ = 0xFF;
};

}  // namespace sim
