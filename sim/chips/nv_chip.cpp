#include "sim/chips/nv_chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/chips/card_flash.h"
#include "sim/chips/register_lanes.h"
#include "sim/chips/rom_image_file.h"
#include "sim/chips/spi_frame.h"

namespace sim {
namespace {

constexpr uint32_t kFrameBufferUnit = 1u << 20;
constexpr uint32_t kSerialStrap = 1u << 30;
constexpr uint8_t kRead = 0x03;

}  // namespace

NvChip::NvChip(const NvChipConfig& config, std::unique_ptr<FlashPart> part)
    : config_(config),
      part_(std::move(part)),
      parallel_(dynamic_cast<ParallelFlash*>(part_.get())),
      serial_(dynamic_cast<SpiFlash*>(part_.get())),
      lines_(serial_) {
    powerUpRegisters();
    loadImage();
}

void NvChip::powerUpRegisters() {
    registers_.clear();
    registers_[kPmcEnable] = config_.pfb ? kFrameBufferUnit : 0;
    registers_[kStraps] = config_.straps;
}

void NvChip::loadImage() {
    if (part_ && !config_.flash.image.empty()) {
        part_->contents() = loadRomImage(config_.flash.image, part_->contents().size());
        loadedContents_ = part_->contents();
    }
}

bool NvChip::powerUp() {
    if (part_ && !part_->powerUp())
        return false;
    lines_ = NvSerialLines(serial_);
    promPins_ = 1;
    powerUpRegisters();
    loadedContents_.clear();
    loadImage();
    return true;
}

bool NvChip::imageChanged() const {
    return part_ && !config_.flash.image.empty() && part_->contents() != loadedContents_;
}

BarShape NvChip::barShape(int index) const {
    return index == 0 ? BarShape{BarShape::Memory, kRegisterWindowSize} : BarShape{};
}

bool NvChip::promPinsEnabled() const {
    return !config_.flash.pinsStuck && (promPins_ & 1) == 0;
}

uint32_t NvChip::read(int index, uint32_t offset, int bytes) {
    if (index != 0 || offset >= kRegisterWindowSize)
        return allOnes(bytes);
    if (offset >= kRomWindow && offset < kRomWindow + kRomWindowSize)
        return readRom(offset - kRomWindow, bytes);
    // Whole registers are what the serial lines are driven with, a few
    // million times for one flash: straight to the register.
    if (bytes == 4 && (offset & 3) == 0)
        return readRegister(offset);
    return readRegisterLanes(offset, bytes, [&](uint32_t reg) { return readRegister(reg); });
}

// ROM window bytes only: the registers are read one by one.
uint32_t NvChip::readSpan(int index, uint32_t offset, uint8_t* destination, uint32_t length, VirtualClock& clock,
                          uint64_t accessNs) {
    if (index != 0 || offset < kRomWindow || uint64_t(offset) + length > kRomWindow + kRomWindowSize)
        return 0;
    if (!promPinsEnabled() || !part_) {
        std::fill(destination, destination + length, uint8_t{0xFF});
    } else {
        // A serial part is read by the chip's own READ frames unless software holds the lines.
        if (serial_ != nullptr && lines_.softwareDrives())
            return 0;
        const std::vector<uint8_t>* array = part_->arrayShownOnRead();
        if (array == nullptr)
            return 0;
        // Runs of the array as it repeats in the window.
        const uint32_t mask = static_cast<uint32_t>(array->size() - 1);
        for (uint32_t i = 0, n = 0; i < length; i += n) {
            const uint32_t at = (offset - kRomWindow + i) & mask;
            n = std::min(length - i, mask + 1 - at);
            std::memcpy(destination + i, array->data() + at, n);
        }
    }
    clock.advanceNs(length * accessNs);
    return length;
}

void NvChip::write(int index, uint32_t offset, int bytes, uint32_t value) {
    if (index != 0 || offset >= kRegisterWindowSize)
        return;
    if (offset >= kRomWindow && offset < kRomWindow + kRomWindowSize) {
        writeRom(offset - kRomWindow, bytes, value);
        return;
    }
    if (bytes == 4 && (offset & 3) == 0) {
        writeRegister(offset, 0xFFFFFFFFu, value);
        return;
    }
    writeRegisterLanes(offset, bytes, value,
                       [&](uint32_t reg, uint32_t mask, uint32_t bits) { writeRegister(reg, mask, bits); });
}

// A write that leaves every register as it was and reaches no part changes
// nothing, so a busy wait that rewrites a register between its polls is
// still a wait. Window writes are bus cycles of a parallel part whenever the
// pins let them through.
bool NvChip::writeChanges(int index, uint32_t offset, int bytes, uint32_t value) const {
    if (index != 0 || offset >= kRegisterWindowSize)
        return false;
    if (offset >= kRomWindow && offset < kRomWindow + kRomWindowSize)
        return promPinsEnabled() && parallel_ != nullptr;
    bool changes = false;
    writeRegisterLanes(offset, bytes, value, [&](uint32_t reg, uint32_t mask, uint32_t bits) {
        const uint32_t readOnly = reg == kSerialLines ? NvSerialLines::kDataIn : 0;
        if ((storedRegister(reg) & mask & ~readOnly) != (bits & mask & ~readOnly))
            changes = true;
    });
    return changes;
}

// Only the ROM window shows a part that goes on by itself (a busy period
// ending); the registers change through software's own accesses alone.
bool NvChip::readMayChangeByItself(int index, uint32_t offset) const {
    return index == 0 && offset >= kRomWindow && offset < kRomWindow + kRomWindowSize;
}

void NvChip::keepAccessLogs(bool keep) {
    if (part_)
        part_->keepAccessLog(keep);
}

uint32_t NvChip::storedRegister(uint32_t reg) const {
    switch (reg) {
    case kSerialLines:
        return lines_.written();
    case kPromPins:
        return promPins_;
    default: {
        auto found = registers_.find(reg);
        return found == registers_.end() ? 0 : found->second;
    }
    }
}

uint32_t NvChip::readRegister(uint32_t reg) {
    switch (reg) {
    case kSerialLines:
        return lines_.read();
    case kPromPins:
        return config_.flash.pinsStuck ? 1 : promPins_;
    case kStraps:
        return (storedRegister(kStraps) & ~kSerialStrap) | (config_.serial ? kSerialStrap : 0);
    default:
        return storedRegister(reg);
    }
}

void NvChip::writeRegister(uint32_t reg, uint32_t mask, uint32_t value) {
    const auto merge = [&](uint32_t old) { return (old & ~mask) | (value & mask); };
    switch (reg) {
    case kSerialLines:
        // Bit 4 is read-only, so a whole-register write needs no read of the part's output.
        lines_.write(mask == 0xFFFFFFFFu ? value : merge(lines_.read()));
        return;
    case kPromPins:
        promPins_ = merge(promPins_);
        lines_.setPinsEnabled(promPinsEnabled());
        return;
    default:
        // The straps' read-only bit is laid over the stored bits on reads.
        registers_[reg] = merge(registers_[reg]);
        return;
    }
}

uint32_t NvChip::partAddress(uint32_t n) const {
    return n & static_cast<uint32_t>(part_->contents().size() - 1);
}

uint32_t NvChip::readRom(uint32_t n, int bytes) {
    if (!promPinsEnabled() || !part_)
        return allOnes(bytes);
    if (serial_ != nullptr) {
        // The chip's own ROM read needs the lines; software holding them wins.
        if (lines_.softwareDrives())
            return allOnes(bytes);
        const uint32_t address = partAddress(n);
        const auto data = runSpiFrame(*serial_,
                                      {kRead, static_cast<uint8_t>(address >> 16),
                                       static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)},
                                      static_cast<size_t>(bytes));
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(data[static_cast<size_t>(i)]) << (8 * i);
        return value;
    }
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(parallel_->read(partAddress(n + static_cast<uint32_t>(i)))) << (8 * i);
    return value;
}

void NvChip::writeRom(uint32_t n, int bytes, uint32_t value) {
    if (!promPinsEnabled() || parallel_ == nullptr)
        return;
    for (int i = 0; i < bytes; ++i)
        parallel_->write(partAddress(n + static_cast<uint32_t>(i)), static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t NvChip::nextEventNs() const { return part_ ? part_->nextEventNs() : kNever; }

void NvChip::saveImage() {
    if (!part_ || config_.flash.image.empty())
        return;
    try {
        saveRomImage(config_.flash.image, part_->contents());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnvel-sim: %s\n", error.what());
    }
}

std::unique_ptr<CardDevice> makeNvChip(const NvChipConfig& config, VirtualClock& clock,
                                       std::function<void()> onBusWrite) {
    auto part = fitFlashPart(config.flash, clock, [](uint32_t offset) { return offset; },
                             std::move(onBusWrite));
    return std::make_unique<NvChip>(config, std::move(part));
}

}  // namespace sim
