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
    void interrupt() { lastKind_ = kNone; }

    // Records a read; true when it repeats the previous one with its value.
    bool read(Space space, uint32_t address, int bytes, uint32_t value) {
        return !readUnlessRepeat(space, address, bytes, value);
    }

    // read() of a read that repeats nothing; false, with nothing recorded,
    // for one that repeats the previous read.
    bool readUnlessRepeat(Space space, uint32_t address, int bytes, uint32_t value) {
        // Address and value in one word, space and width in another: each of
        // the flash procedures' byte reads compares and stores two.
        const uint64_t read = uint64_t(address) << 32 | value;
        const uint64_t kind = uint64_t(bytes) << 1 | (space == Space::Memory ? 1 : 0);
        if (read == last_ && kind == lastKind_) return false;
        last_ = read;
        lastKind_ = kind;
        return true;
    }

private:
    // No read to repeat: no read is of this kind (a width is never 0).
    static constexpr uint64_t kNone = 0;
    uint64_t last_ = 0;
    uint64_t lastKind_ = kNone;
};

}  // namespace sim
