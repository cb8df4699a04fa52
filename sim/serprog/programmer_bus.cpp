/*
 * Drives one flash part through SPI frames or parallel cycles and charges each to the part's
 * virtual clock. The constructor picks the bus from the catalogue entry and sets one of spi_ and
 * parallel_; the other stays null, and cycles on that bus read FFh or are dropped. Time advances
 * before each byte or cycle reaches the part, so the part answers as of the end of that cycle.
 */
#include "sim/serprog/programmer_bus.h"

#include <algorithm>
#include <stdexcept>

namespace sim::serprog {
namespace {

const PartSummary& summaryOf(std::string_view name) {
    const PartSummary* summary = findPartSummary(name);
    if (summary == nullptr)
        throw std::invalid_argument("unknown part " + std::string(name));
    return *summary;
}

}  // namespace

ProgrammerBus::ProgrammerBus(std::string_view partName) : summary_(&summaryOf(partName)) {
    FlashSetup setup;
    setup.protectedAtPowerUp = summary_->protectedByDefault;
    part_ = makeFlashPart(partName, clock_, setup);
    if (summary_->bus == PartBus::Spi)
        spi_ = dynamic_cast<SpiFlash*>(part_.get());
    else
        parallel_ = dynamic_cast<ParallelFlash*>(part_.get());
    // A cast yields null when the part made is not of the class its catalogue bus calls for.
    if (spi_ == nullptr && parallel_ == nullptr)
        throw std::invalid_argument("part " + std::string(partName) + " has no bus model");
}

void ProgrammerBus::spiFrame(std::span<const uint8_t> out, std::span<uint8_t> in) {
    if (!drivers_ || spi_ == nullptr) {
        // An unanswered frame still takes its full time: 4 bytes out and 256 in cost 260 us.
        clock_.advanceNs((out.size() + in.size()) * kSpiByteNs);
        std::fill(in.begin(), in.end(), uint8_t{0xFF});
        return;
    }
    // Byte by byte, so a streamed status shows a busy period ending.
    spi_->select();
    for (uint8_t byte : out) {
        clock_.advanceNs(kSpiByteNs);
        spi_->transfer(byte);
    }
    for (uint8_t& byte : in) {
        clock_.advanceNs(kSpiByteNs);
        byte = spi_->transfer(0x00);
    }
    spi_->deselect();
}

uint8_t ProgrammerBus::read(uint32_t address) {
    clock_.advanceNs(kBusCycleNs);
    if (!drivers_ || parallel_ == nullptr)
        return 0xFF;
    // The mask needs a size that is a power of two: with 20000h, address FFFF0123h becomes 10123h.
    return parallel_->read(address & (summary_->size - 1));
}

void ProgrammerBus::write(uint32_t address, uint8_t value) {
    clock_.advanceNs(kBusCycleNs);
    if (drivers_ && parallel_ != nullptr)
        parallel_->write(address & (summary_->size - 1), value);
}

void ProgrammerBus::settle() {
    // A page load closing starts a write cycle, so a few events may follow
    // one another; none of the parts chains more than that.
    for (int step = 0; step < 8; ++step) {
        // Asked again after each jump, because reaching one event can schedule another.
        uint64_t next = part_->nextEventNs();
        if (next == kNever)
            return;
        clock_.advanceTo(next);
    }
}

}  // namespace sim::serprog
