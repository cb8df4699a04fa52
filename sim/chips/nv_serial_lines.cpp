#include "sim/chips/nv_serial_lines.h"

namespace sim {

uint32_t NvSerialLines::read() const {
    const bool dataIn = selected_ ? part_->outputBit() : true;
    return (register_ & ~kDataIn) | (dataIn ? kDataIn : 0);
}

void NvSerialLines::write(uint32_t value) {
    register_ = value & ~kDataIn;
    updateLines();
}

void NvSerialLines::setPinsEnabled(bool enabled) {
    pinsEnabled_ = enabled;
    updateLines();
}

void NvSerialLines::updateLines() {
    const bool connected = part_ != nullptr && pinsEnabled_ && softwareDrives();
    const bool select = connected && (register_ & kChipSelectHigh) == 0;
    const bool clockHigh = connected && (register_ & kClock) != 0;
    if (select && !selected_)
        part_->select();
    if (!select && selected_)
        part_->deselect();
    // A rising edge in the same write that raises CS# reaches a part that no
    // longer listens; one in the write that lowers CS# is its first bit.
    if (select && clockHigh && !clockHigh_)
        part_->clockBit((register_ & kDataOut) != 0);
    selected_ = select;
    clockHigh_ = clockHigh;
}

}  // namespace sim
