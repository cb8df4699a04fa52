// Runs one serprog connection in process: the client's bytes go in, the
// programmer's answers come out. Helpers spell commands the way the protocol
// lays them out (little-endian, 24-bit addresses and lengths).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "sim/serprog/byte_channel.h"
#include "sim/serprog/serprog_session.h"

namespace serprog_test {

using Bytes = std::vector<uint8_t>;

// Plays the client from memory: reads advance `next_` through `input_` and writes gather in
// `output`, so the whole input is fixed before the session starts.
class MemoryChannel : public sim::serprog::ByteChannel {
public:
    explicit MemoryChannel(Bytes input) : input_(std::move(input)) {}
    bool read(std::span<uint8_t> into) override {
        // A read asking for more than is left fails whole: with 2 bytes left, a 3-byte read copies
        // nothing, uses up the rest and returns false, and a 1-byte read after it fails too.
        if (input_.size() - next_ < into.size()) {
            next_ = input_.size();
            return false;
        }
        std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(next_), into.size(), into.begin());
        next_ += into.size();
        return true;
    }
    void write(std::span<const uint8_t> bytes) override {
        output.insert(output.end(), bytes.begin(), bytes.end());
    }
    Bytes output;

private:
    Bytes input_;
    size_t next_ = 0;
};

// The session sees the end of `input` as a failed read. State kept in `bus` carries over to the
// next call with the same bus.
inline Bytes converse(sim::serprog::ProgrammerBus& bus, const Bytes& input) {
    MemoryChannel channel(input);
    sim::serprog::SerprogSession(bus, channel).run();
    return channel.output;
}

// Concatenates pieces of a client's stream.
inline Bytes join(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// Low byte first: 0x012345 in 3 bytes gives 45 23 01. Bits above the width are dropped, and
// `bytes` must not exceed 4, the width of `value`.
inline void put(Bytes& to, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Both lengths precede the data: sending 9F and reading 3 bytes is 13 01 00 00 03 00 00 9F.
inline Bytes spiOp(const Bytes& out, uint32_t readLength) {
    Bytes command{0x13};
    put(command, static_cast<uint32_t>(out.size()), 3);
    put(command, readLength, 3);
    command.insert(command.end(), out.begin(), out.end());
    return command;
}

inline Bytes readByte(uint32_t address) {
    Bytes command{0x09};
    put(command, address, 3);
    return command;
}

inline Bytes readN(uint32_t address, uint32_t length) {
    Bytes command{0x0A};
    put(command, address, 3);
    put(command, length, 3);
    return command;
}

inline Bytes writeByte(uint32_t address, uint8_t value) {
    Bytes command{0x0C};
    put(command, address, 3);
    command.push_back(value);
    return command;
}

// The length comes before the address here, the reverse of readN.
inline Bytes writeN(uint32_t address, const Bytes& data) {
    Bytes command{0x0D};
    put(command, static_cast<uint32_t>(data.size()), 3);
    put(command, address, 3);
    command.insert(command.end(), data.begin(), data.end());
    return command;
}

inline Bytes delay(uint32_t us) {
    Bytes command{0x0E};
    put(command, us, 4);
    return command;
}

inline const Bytes kNop{0x00};
inline const Bytes kExecute{0x0F};
inline const Bytes kAck{0x06};
inline const Bytes kNak{0x15};

}  // namespace serprog_test
