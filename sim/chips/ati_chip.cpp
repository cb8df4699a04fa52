/*
 * Emulates the card's memory, I/O and ROM ranges on top of a flash part that may be parallel,
 * serial or absent. Bus accesses enter through read and write, which split by range: frame buffer
 * bytes, registers shared by the I/O and register apertures, or the ROM window. Window accesses go
 * to the serial controller, or through the board wiring to a parallel part; writes get there only
 * while a register bit lets them pass. The span methods are bulk forms of the window accesses. The
 * image file is loaded at construction and at each successful power-up, and written back by
 * saveImage.
 */
#include "sim/chips/ati_chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "sim/chips/card_flash.h"
#include "sim/chips/register_lanes.h"
#include "sim/chips/rom_image_file.h"

namespace sim {
namespace {

// These are byte offsets; registers_ is indexed by offset / 4.
constexpr uint32_t kStrapRegister = 0xE0, kStrapBits = 0xFu << 16;
constexpr uint32_t kRomTypeRegister = 0xE4, kRomTypeBits = 0xFu << 20;
constexpr uint32_t kRomWriteRegister = 0x30, kRomWriteBit = 1u << 7;
constexpr uint32_t kPcieRomWriteRegister = 0x4C, kPcieRomWriteBit = 1u << 1;
constexpr uint32_t kSerialControlRegister = 0x1C0, kSerialInstructionRegister = 0x1C4;

}  // namespace

// parallel_ and serial_ are borrowed views of the part that part_ owns. At most the one matching
// its type is set, and both are null without a part, so the rest of the class picks its path by
// testing them. serial_ must be declared before controller_, which takes it during initialisation.
AtiChip::AtiChip(const AtiChipConfig& config, VirtualClock& clock, std::unique_ptr<FlashPart> part)
    : config_(config),
      clock_(clock),
      part_(std::move(part)),
      parallel_(dynamic_cast<ParallelFlash*>(part_.get())),
      serial_(dynamic_cast<SpiFlash*>(part_.get())),
      wiring_(config.wiring),
      controller_(clock, serial_),
      registers_(kRegisterApertureSize / 4, 0) {
    // The part has the address lines of its own size only.
    if (part_)
        partMask_ = static_cast<uint32_t>(part_->contents().size() - 1);
    // Comes after partMask_ is set, because partAddress applies the mask while the image is being
    // placed.
    loadImage();
}

// When the part does not power up, the method returns before the chip's own state is touched.
// Otherwise registers and frame buffer are cleared, which also closes ROM write pass-through, and
// the image file is read again, so the bytes it covers return to what the file holds.
bool AtiChip::powerUp() {
    if (part_ && !part_->powerUp())
        return false;
    // The controller holds no big buffer: built again, nothing of it is left over.
    std::destroy_at(&controller_);
    // Built in the same storage, so the controller keeps its address. The new object knows nothing
    // of keepLogs_, hence the keepFrames call after it.
    std::construct_at(&controller_, clock_, serial_);
    controller_.keepFrames(keepLogs_);
    std::memset(registers_.data(), 0, registers_.size() * sizeof registers_[0]);
    frameBuffer_ = FrameBuffer{};
    loadedContents_.clear();
    loadImage();
    return true;
}

BarShape AtiChip::barShape(int index) const {
    switch (index) {
    case kFrameBufferBar: return {BarShape::Memory, kFrameBufferSize};
    case kIoBar: return {BarShape::Io, kIoApertureSize};
    case kRegisterBar: return {BarShape::Memory, kRegisterApertureSize};
    default: return {};
    }
}

uint32_t AtiChip::read(int index, uint32_t offset, int bytes) {
    // The ROM window first: a flash procedure reads it byte by byte.
    if (index == kRom) {
        if (serial_ != nullptr)
            return controller_.readWindow(offset % kRomWindowSize, bytes);
        return readWindow(offset, bytes);
    }
    return readBar(index, offset, bytes);
}

// Bulk read of the ROM window; returns how many bytes were delivered. The zero returns decided
// here leave the destination and the clock alone. A parallel or absent part delivers the whole
// length and is charged for it in one step at the end, while the controller gets accessNs and
// answers for a serial part.
uint32_t AtiChip::readSpan(int index, uint32_t offset, uint8_t* destination, uint32_t length, VirtualClock& clock,
                           uint64_t accessNs) {
    if (index != kRom)
        return 0;
    if (serial_ != nullptr)
        return controller_.readIdleBytes(offset, kRomWindowSize, destination, length, accessNs);
    if (parallel_ == nullptr) {
        std::fill(destination, destination + length, uint8_t{0xFF});
    } else {
        const std::vector<uint8_t>* array = parallel_->arrayShownOnRead();
        if (array == nullptr)
            return 0;
        if (wiring_.straight()) {
            // Runs of the array as they repeat in the window.
            for (uint32_t i = 0, n = 0; i < length; i += n) {
                const uint32_t windowOffset = (offset + i) % kRomWindowSize;
                const uint32_t at = windowOffset & partMask_;
                // A run ends at the request's end, the part's end or the window's end, whichever
                // is first. With a 64 KB part, offset 0xFFF0 and length 0x40, the first run is
                // 0x10 bytes from 0xFFF0 and the second 0x30 bytes from 0.
                n = std::min({length - i, partMask_ + 1 - at, kRomWindowSize - windowOffset});
                std::memcpy(destination + i, array->data() + at, n);
            }
        } else {
            // Under other wirings neighbouring window offsets need not be neighbours in the array,
            // so each byte is translated by itself.
            for (uint32_t i = 0; i < length; ++i)
                destination[i] = wiring_.busDataOnRead((*array)[partAddress((offset + i) % kRomWindowSize)]);
        }
    }
    clock.advanceNs(length * accessNs);
    return length;
}

StreamedReads AtiChip::streamedReads(int index) {
    // The window is the size of the range: its offsets need no wrapping.
    if (index != kRom || serial_ == nullptr)
        return {};
    return controller_.streamedReads();
}

uint32_t AtiChip::readBar(int index, uint32_t offset, int bytes) {
    switch (index) {
    case kFrameBufferBar: {
        uint32_t value = 0;
        // The lowest offset supplies the lowest byte of the value.
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(frameBuffer_.read(offset + static_cast<uint32_t>(i))) << (8 * i);
        return value;
    }
    case kIoBar:
    case kRegisterBar: {
        // Both apertures reach the same registers and differ only in their limit. The limit also
        // keeps readRegister's index inside registers_.
        const uint32_t limit = index == kIoBar ? kIoApertureSize : kRegisterApertureSize;
        return readRegisterLanes(offset, bytes, [&](uint32_t reg) {
            return reg < limit ? readRegister(reg) : 0xFFFFFFFFu;
        });
    }
    default:
        return allOnes(bytes);
    }
}

void AtiChip::write(int index, uint32_t offset, int bytes, uint32_t value) {
    switch (index) {
    case kRom:
        writeWindow(offset, bytes, value);
        return;
    case kFrameBufferBar:
        for (int i = 0; i < bytes; ++i)
            frameBuffer_.write(offset + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> (8 * i)));
        return;
    case kIoBar:
    case kRegisterBar: {
        const uint32_t limit = index == kIoBar ? kIoApertureSize : kRegisterApertureSize;
        writeRegisterLanes(offset, bytes, value, [&](uint32_t reg, uint32_t mask, uint32_t bits) {
            if (reg < limit)
                writeRegister(reg, mask, bits);
        });
        return;
    }
    default:
        return;
    }
}

// Returns 0, with nothing taken, unless a serial part is fitted and pass-through is on; otherwise
// the controller decides how much of the burst it takes.
uint32_t AtiChip::writeSpan(int index, uint32_t offset, const uint8_t* source, uint32_t length, VirtualClock& clock,
                            uint64_t accessNs) {
    // The controller's own clock is the machine's: it moves it on itself.
    (void)clock;
    if (index != kRom || serial_ == nullptr || !romWritePassThrough())
        return 0;
    return controller_.writeBurstBytes(offset, kRomWindowSize, source, length, accessNs);
}

// Tells beforehand whether a write would alter state, without performing it. Only registers are
// compared; the frame buffer and the ROM window count as changing, since a window write can be a
// flash command whatever the array holds.
bool AtiChip::writeChanges(int index, uint32_t offset, int bytes, uint32_t value) const {
    if (index != kIoBar && index != kRegisterBar) return true;
    bool changes = false;
    writeRegisterLanes(offset, bytes, value, [&](uint32_t reg, uint32_t mask, uint32_t bits) {
        // The two serial registers live in the controller, so their slots in registers_ would give
        // a stale answer.
        uint32_t stored = reg == kSerialControlRegister       ? controller_.storedControl()
                          : reg == kSerialInstructionRegister ? controller_.instruction()
                          : reg / 4 < registers_.size()       ? registers_[reg / 4]
                                                              : 0;
        // Rewriting the control register also drops a half-gathered burst.
        if (reg == kSerialControlRegister && controller_.gatheringBurst()) changes = true;
        // Only the bits under the mask count: stored 0x80 with mask 0xFF and bits 0x80 is no
        // change, whatever the upper bytes hold.
        if ((stored & mask) != (bits & mask)) changes = true;
    });
    return changes;
}

uint32_t AtiChip::readRegister(uint32_t reg) {
    const uint32_t stored = registers_[reg / 4];
    switch (reg) {
    case kStrapRegister:
        // A strap of 3 reads as 0x00030000 in this field, whatever was written there; the mask
        // keeps a larger configured value out of the neighbouring bits.
        return (stored & ~kStrapBits) | ((config_.strap << 16) & kStrapBits);
    case kRomTypeRegister:
        return (stored & ~kRomTypeBits) | ((config_.romType << 20) & kRomTypeBits);
    case kSerialControlRegister:
        return controller_.readControl();
    case kSerialInstructionRegister:
        return controller_.instruction();
    default:
        return stored;
    }
}

void AtiChip::writeRegister(uint32_t reg, uint32_t mask, uint32_t value) {
    // Keeps the bytes a narrow write does not cover: old 0x11223344, mask 0x0000FF00 and value
    // 0x0000AB00 give 0x1122AB44.
    const auto merge = [&](uint32_t old) { return (old & ~mask) | (value & mask); };
    switch (reg) {
    case kSerialControlRegister:
        controller_.writeControl(merge(controller_.storedControl()));
        return;
    case kSerialInstructionRegister:
        controller_.writeInstruction(merge(controller_.instruction()));
        return;
    default:
        // The strap fields are read-only: readRegister lays them over the stored bits.
        registers_[reg / 4] = merge(registers_[reg / 4]);
        return;
    }
}

// The bus type decides which register counts; setting the other one's bit has no effect on the
// window.
bool AtiChip::romWritePassThrough() const {
    return config_.pciExpress ? (registers_[kPcieRomWriteRegister / 4] & kPcieRomWriteBit) != 0
                              : (registers_[kRomWriteRegister / 4] & kRomWriteBit) != 0;
}

// Wiring first, then the mask, which relies on the part's size being a power of two. On a 64 KB
// part with inverted wiring, window offset 0x10005 becomes 0x1FFFA and then 0xFFFA.
uint32_t AtiChip::partAddress(uint32_t windowOffset) const {
    return wiring_.chipAddress(windowOffset) & partMask_;
}

uint32_t AtiChip::readWindow(uint32_t offset, int bytes) {
    if (serial_ != nullptr)
        return controller_.readWindow(offset % kRomWindowSize, bytes);
    if (parallel_ == nullptr)
        return allOnes(bytes);
    uint32_t value = 0;
    // A parallel part sees one read per byte, lowest offset first, so a four-byte access is four
    // reads to it. The offset wraps for each byte, so an access across the window's end continues
    // at its start.
    for (int i = 0; i < bytes; ++i) {
        const uint32_t windowOffset = (offset + static_cast<uint32_t>(i)) % kRomWindowSize;
        const uint8_t chipByte = parallel_->read(partAddress(windowOffset));
        value |= static_cast<uint32_t>(wiring_.busDataOnRead(chipByte)) << (8 * i);
    }
    return value;
}

void AtiChip::writeWindow(uint32_t offset, int bytes, uint32_t value) {
    if (!romWritePassThrough())
        return;
    if (serial_ != nullptr) {
        controller_.writeWindow(offset % kRomWindowSize, bytes, value);
        return;
    }
    if (parallel_ == nullptr)
        return;
    for (int i = 0; i < bytes; ++i) {
        const uint32_t windowOffset = (offset + static_cast<uint32_t>(i)) % kRomWindowSize;
        // Uses the write direction of the wiring, which can differ from the read direction: on an
        // inverted board a bus byte of 0x55 reaches the part as 0xAA.
        parallel_->write(partAddress(windowOffset), wiring_.chipDataOnWrite(static_cast<uint8_t>(value >> (8 * i))));
    }
}

// The earlier of the part's and the controller's next event; without a part only the controller
// counts.
uint64_t AtiChip::nextEventNs() const {
    const uint64_t part = part_ ? part_->nextEventNs() : kNever;
    return std::min(part, controller_.nextEventNs());
}

std::vector<uint8_t> AtiChip::windowImage() const {
    if (!part_)
        return {};
    const auto& contents = part_->contents();
    if (serial_ != nullptr)
        return contents;
    // Sized by the part, not the window, so the repeats of a small part are not in the image.
    std::vector<uint8_t> image(contents.size());
    for (uint32_t offset = 0; offset < image.size(); ++offset)
        image[offset] = wiring_.busDataOnRead(contents[partAddress(offset)]);
    return image;
}

// The counterpart of windowImage. It stores straight into the array, without flash commands or
// pass-through. With no image configured the part keeps its contents, and imageChanged and
// saveImage have nothing to do.
void AtiChip::loadImage() {
    if (!part_ || config_.flash.image.empty())
        return;
    auto& contents = part_->contents();
    const auto image = loadRomImage(config_.flash.image, contents.size());
    if (serial_ != nullptr) {
        contents = image;
    } else {
        // Picks the chip byte that will read back as the image byte: on a remapped board 0x08 is
        // stored as 0x10, and reading turns 0x10 into 0x08 again.
        for (uint32_t offset = 0; offset < image.size(); ++offset)
            contents[partAddress(offset)] = wiring_.chipDataShownAs(image[offset]);
    }
    // Taken after the conversion, in the part's own order, so imageChanged can compare the arrays
    // directly.
    loadedContents_ = contents;
}

// The comparison is with the image as last loaded; saveImage does not renew that copy.
bool AtiChip::imageChanged() const {
    return part_ && !config_.flash.image.empty() && part_->contents() != loadedContents_;
}

void AtiChip::saveImage() {
    if (!part_ || config_.flash.image.empty())
        return;
    try {
        // A serial part's array is in window order already: written as it is.
        if (serial_ != nullptr)
            saveRomImage(config_.flash.image, part_->contents());
        else
            saveRomImage(config_.flash.image, windowImage());
    } catch (const std::exception& error) {
        // The exception ends here: a failed save shows only on stderr, and the caller is not told.
        std::fprintf(stderr, "tarnvel-sim: %s\n", error.what());
    }
}

void AtiChip::keepAccessLogs(bool keep) {
    // Remembered because powerUp builds a new controller and has to apply the setting again.
    keepLogs_ = keep;
    controller_.keepFrames(keep);
    if (part_)
        part_->keepAccessLog(keep);
}

std::unique_ptr<CardDevice> makeAtiChip(const AtiChipConfig& config, VirtualClock& clock,
                                        std::function<void()> onBusWrite) {
    const BoardWiring wiring(config.wiring);
    const PartSummary* summary = findPartSummary(config.flash.part);
    const bool parallel = summary != nullptr && summary->bus == PartBus::Parallel;
    // Fault offsets are window offsets; only a parallel part sees them through the wiring.
    const WindowToChip windowToChip = [wiring, parallel](uint32_t offset) {
        // The wiring is captured by copy, so the function stays usable after this call returns. A
        // part name without a summary counts as not parallel, and its offsets pass unchanged.
        return parallel ? wiring.chipAddress(offset) : offset;
    };
    auto part = fitFlashPart(config.flash, clock, windowToChip, std::move(onBusWrite));
    return std::make_unique<AtiChip>(config, clock, std::move(part));
}

}  // namespace sim
