// The client's end of a serprog conversation: a byte stream in each direction.
#pragma once
#include <cstdint>
#include <span>

namespace sim::serprog {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    // Fills all of `into`; false once the client has gone (or the server must
    // stop), and then nothing more is read.
    virtual bool read(std::span<uint8_t> into) = 0;
    // Answers may be held back until the next read would wait for the client.
    virtual void write(std::span<const uint8_t> bytes) = 0;
};

}  // namespace sim::serprog
