// One client connection of the serprog programmer: reads commands until the
// client goes, answering each in order. The programmer offers the SPI
// commands or the parallel ones, as its part's bus decides, and announces the
// limits below; a command it does not offer, a length past a limit or past
// the operation buffer is answered with NAK after its parameters (and any
// data they announce) have been taken off the stream, so the next command is
// read where it starts. An unknown command byte gets NAK alone.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "sim/serprog/byte_channel.h"
#include "sim/serprog/programmer_bus.h"
#include "sim/serprog/serprog_protocol.h"

namespace sim::serprog {

// The link has flow control, so the client may stream as much as it likes.
constexpr uint16_t kSerialBufferSize = 0xFFFF;
constexpr uint16_t kOpBufferSize = 32768;
// O_WRITEN data and O_SPIOP bytes sent; R_NBYTES and O_SPIOP bytes read.
constexpr uint32_t kMaxWriteLength = 4096;
constexpr uint32_t kMaxReadLength = 65536;
constexpr char kProgrammerName[] = "tarnvel-sim";

// True when the programmer of a part on `bus` offers `command`.
bool offersCommand(PartBus bus, uint8_t command);

class SerprogSession {
public:
    SerprogSession(ProgrammerBus& bus, ByteChannel& channel);
    // Returns when the client has gone; the operation buffer is dropped then.
    void run();

private:
    struct QueuedOp {
        bool isDelay = false;
        uint32_t address = 0;  // writes: first address, data in queuedData_
        uint32_t offset = 0, length = 0;
        uint32_t delayUs = 0;
    };

    bool handle(uint8_t command);
    bool receive(std::span<uint8_t> into);
    bool receiveValue(int bytes, uint32_t& value);
    bool discard(uint32_t count);
    void send(std::span<const uint8_t> bytes);
    bool ack(std::span<const uint8_t> returned = {});
    bool nak();
    bool ackValue(int bytes, uint32_t value);

    bool readBytes(bool offered);
    bool queueWriteByte(bool offered);
    bool queueWriteN(bool offered);
    bool queueDelay();
    bool spiOperation(bool offered);
    void executeQueue();
    void clearQueue();

    ProgrammerBus& bus_;
    ByteChannel& channel_;
    std::vector<QueuedOp> queue_;
    std::vector<uint8_t> queuedData_;
    uint32_t queueUsage_ = 0;  // buffer bytes as the protocol counts them
    std::vector<uint8_t> scratch_;
};

}  // namespace sim::serprog
