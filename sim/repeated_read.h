// Recognises a busy wait: a read that repeats the previous read (same port or
// physical address, same width) and returns the same value, with nothing in
// between but clock queries, delays and writes that changed nothing. The
// machine then moves its clock to the next moment the read could change.
#pragma once
#include <cstdint>

namespace sim {

class RepeatedRead {
public:
    enum class Space { Port, Memory };

    // Something happened that may change what a read returns.
    void interrupt() { valid_ = false; }

    // Records a read; true when it repeats the previous one with its value.
    bool read(Space space, uint32_t address, int bytes, uint32_t value) {
        bool repeat = valid_ && space == space_ && address == address_ && bytes == bytes_ && value == value_;
        valid_ = true;
        space_ = space;
        address_ = address;
        bytes_ = bytes;
        value_ = value;
        return repeat;
    }

private:
    bool valid_ = false;
    Space space_ = Space::Port;
    uint32_t address_ = 0;
    int bytes_ = 0;
    uint32_t value_ = 0;
};

}  // namespace sim
