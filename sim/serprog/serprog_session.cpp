/*
 * Turns a client's byte stream into operations on the part. run() fetches one command byte at a
 * time, and handle() takes its parameters, acts and answers. The bool that handle() and its
 * helpers return says whether the stream is still usable, not whether the command succeeded: a NAK
 * returns true as well. Parallel writes and delays wait in the queue until O_EXEC, while reads and
 * SPI frames act at once. Bytes taken in and sent out are also reported to the bus.
 */
#include "sim/serprog/serprog_session.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

namespace sim::serprog {
namespace {

// Offered on either bus. S_SPI_FREQ is in none of the three lists, so the command map leaves it
// out.
constexpr Command kCommonCommands[] = {
    Command::Nop,           Command::QueryInterface, Command::QueryCommandMap,
    Command::QueryName,     Command::QuerySerialBuffer, Command::QueryBusTypes,
    Command::QueryOpBuffer, Command::QueryWriteNMax, Command::QueryReadNMax,
    Command::OpInit,        Command::OpDelay,        Command::OpExecute,
    Command::SyncNop,       Command::SetBusType,     Command::SetPinState,
};
constexpr Command kSpiCommands[] = {Command::SpiOperation};
constexpr Command kParallelCommands[] = {
    Command::QueryChipSize, Command::ReadByte, Command::ReadN,
    Command::OpWriteByte,   Command::OpWriteN,
};

// Buffer bytes the protocol counts for each queued operation.
constexpr uint32_t kWriteByteCost = 5;
// The data counts too: a 256-byte write costs 263, so 124 of them (32612) fit in the 32768-byte
// buffer and a 125th is refused.
constexpr uint32_t kWriteNCost = 7;
constexpr uint32_t kDelayCost = 5;

uint8_t busFlag(PartBus bus) { return bus == PartBus::Spi ? kBusSpi : kBusParallel; }

bool contains(std::span<const Command> commands, uint8_t command) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](Command c) { return static_cast<uint8_t>(c) == command; });
}

}  // namespace

// Both the command map and the refusals in handle() rest on this one test, so what is announced
// and what is accepted cannot drift apart.
bool offersCommand(PartBus bus, uint8_t command) {
    if (contains(kCommonCommands, command))
        return true;
    return contains(bus == PartBus::Spi ? std::span<const Command>(kSpiCommands)
                                        : std::span<const Command>(kParallelCommands),
                    command);
}

SerprogSession::SerprogSession(ProgrammerBus& bus, ByteChannel& channel)
    : bus_(bus), channel_(channel) {}

void SerprogSession::run() {
    // Each client finds the programmer as after its own power-up: pin drivers
    // on, nothing queued.
    bus_.setDrivers(true);
    clearQueue();
    uint8_t command = 0;
    while (receive({&command, 1}) && handle(command)) {
    }
    // Operations queued without a final O_EXEC are dropped here and never reach the part.
    clearQueue();
}

// ---- the link ----------------------------------------------------------------

bool SerprogSession::receive(std::span<uint8_t> into) {
    // Zero lengths are legal, as in an SPI frame that sends nothing, and succeed without touching
    // the channel.
    if (into.empty())
        return true;
    if (!channel_.read(into))
        return false;
    bus_.passLinkBytes(into.size());
    return true;
}

// `bytes` must be 1 to 4, the size of raw. The loop starts at the last byte, the highest: 34 12 00
// gives 0x001234.
bool SerprogSession::receiveValue(int bytes, uint32_t& value) {
    uint8_t raw[4] = {};
    if (!receive({raw, static_cast<size_t>(bytes)}))
        return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | raw[i];
    return true;
}

// A refused length can be anything up to 24 bits, so the data passes through a small fixed buffer
// instead of an allocation: 1300 bytes go as 512, 512 and 276.
bool SerprogSession::discard(uint32_t count) {
    uint8_t sink[512];
    while (count > 0) {
        uint32_t chunk = std::min<uint32_t>(count, sizeof sink);
        if (!receive({sink, chunk}))
            return false;
        count -= chunk;
    }
    return true;
}

// Reports no failure; a link that has ended shows at the next receive().
void SerprogSession::send(std::span<const uint8_t> bytes) {
    channel_.write(bytes);
    bus_.passLinkBytes(bytes.size());
}

// ACK and return bytes go out in one write. `returned` must not point into scratch_, which is
// overwritten first.
bool SerprogSession::ack(std::span<const uint8_t> returned) {
    scratch_.assign(1, kAck);
    scratch_.insert(scratch_.end(), returned.begin(), returned.end());
    send(scratch_);
    return true;
}

bool SerprogSession::nak() {
    const uint8_t answer = kNak;
    send({&answer, 1});
    return true;
}

// Low byte first, at most 4 bytes: 0x8000 sent as two bytes is 00 80.
bool SerprogSession::ackValue(int bytes, uint32_t value) {
    uint8_t raw[4];
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<uint8_t>(value >> (8 * i));
    return ack({raw, static_cast<size_t>(bytes)});
}

// ---- commands ----------------------------------------------------------------

bool SerprogSession::handle(uint8_t command) {
    // Only noted at this point: a command that is not offered must still have its parameters read,
    // or they would be taken for the next commands.
    const bool offered = offersCommand(bus_.bus(), command);
    uint32_t value = 0;
    switch (static_cast<Command>(command)) {
    case Command::Nop:
        return ack();
    case Command::QueryInterface:
        return ackValue(2, kInterfaceVersion);
    case Command::QueryCommandMap: {
        uint8_t map[32] = {};
        // Command 0x13 is 19, so it sets bit 3 of map[2].
        for (int c = 0; c < 256; ++c)
            if (offersCommand(bus_.bus(), static_cast<uint8_t>(c)))
                map[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
        return ack(map);
    }
    case Command::QueryName: {
        uint8_t name[16] = {};
        // Copies the 11 characters without their NUL; the zeroed array supplies the padding. A
        // name longer than 16 would overrun it.
        std::memcpy(name, kProgrammerName, sizeof kProgrammerName - 1);
        return ack(name);
    }
    case Command::QuerySerialBuffer:
        return ackValue(2, kSerialBufferSize);
    case Command::QueryBusTypes:
        return ackValue(1, busFlag(bus_.bus()));
    case Command::QueryChipSize:
        // Trailing zero bits equal the address lines only for a power of two: 131072 bytes give
        // 17.
        return offered ? ackValue(1, static_cast<uint32_t>(std::countr_zero(bus_.size()))) : nak();
    case Command::QueryOpBuffer:
        return ackValue(2, kOpBufferSize);
    case Command::QueryWriteNMax:
        return ackValue(3, kMaxWriteLength);
    case Command::QueryReadNMax:
        return ackValue(3, kMaxReadLength);
    case Command::ReadByte:
        if (!receiveValue(3, value))
            return false;
        if (!offered)
            return nak();
        return ackValue(1, bus_.read(value));
    case Command::ReadN:
        return readBytes(offered);
    case Command::OpInit:
        clearQueue();
        return ack();
    case Command::OpWriteByte:
        return queueWriteByte(offered);
    case Command::OpWriteN:
        return queueWriteN(offered);
    case Command::OpDelay:
        return queueDelay();
    case Command::OpExecute:
        executeQueue();
        return ack();
    case Command::SyncNop: {
        const uint8_t answer[] = {kNak, kAck};
        send(answer);
        return true;
    }
    case Command::SetBusType:
        if (!receiveValue(1, value))
            return false;
        // One matching flag is enough, so 0x09 is accepted on either bus. Nothing is stored, as
        // the part fixes the bus.
        return (value & busFlag(bus_.bus())) ? ack() : nak();
    case Command::SpiOperation:
        return spiOperation(offered);
    case Command::SetSpiFrequency:
        // The four frequency bytes are taken off the stream, then the answer is NAK whatever they
        // say.
        if (!receiveValue(4, value))
            return false;
        return nak();
    case Command::SetPinState:
        if (!receiveValue(1, value))
            return false;
        bus_.setDrivers(value != 0);
        return ack();
    }
    return nak();
}

bool SerprogSession::readBytes(bool offered) {
    uint32_t address = 0, length = 0;
    if (!receiveValue(3, address) || !receiveValue(3, length))
        return false;
    // Checked before the vector is made, so a client cannot ask for more than 64 KB of memory.
    if (!offered || length == 0 || length > kMaxReadLength)
        return nak();
    std::vector<uint8_t> data(length);
    for (uint32_t i = 0; i < length; ++i)
        data[i] = bus_.read(address + i);
    return ack(data);
}

bool SerprogSession::queueWriteByte(bool offered) {
    uint32_t address = 0, value = 0;
    if (!receiveValue(3, address) || !receiveValue(1, value))
        return false;
    if (!offered || queueUsage_ + kWriteByteCost > kOpBufferSize)
        return nak();
    // The offset is the data size before the push below. Offsets are kept rather than pointers
    // because queuedData_ may move as it grows.
    queue_.push_back({.address = address, .offset = static_cast<uint32_t>(queuedData_.size()),
                      .length = 1});
    queuedData_.push_back(static_cast<uint8_t>(value));
    queueUsage_ += kWriteByteCost;
    return ack();
}

bool SerprogSession::queueWriteN(bool offered) {
    uint32_t length = 0, address = 0;
    if (!receiveValue(3, length) || !receiveValue(3, address))
        return false;
    // The sum cannot wrap, since a 24-bit length leaves ample room in 32 bits. On refusal the
    // announced data is still to come and is skipped first; if the client goes meanwhile, no NAK
    // is sent.
    if (!offered || length == 0 || length > kMaxWriteLength ||
        queueUsage_ + kWriteNCost + length > kOpBufferSize)
        return discard(length) && nak();
    const uint32_t offset = static_cast<uint32_t>(queuedData_.size());
    // The data is received straight into its place, and the operation is queued only once all of
    // it is there. After a failed receive, run() clears the half-filled tail.
    queuedData_.resize(offset + length);
    if (!receive({queuedData_.data() + offset, length}))
        return false;
    queue_.push_back({.address = address, .offset = offset, .length = length});
    queueUsage_ += kWriteNCost + length;
    return ack();
}

bool SerprogSession::queueDelay() {
    uint32_t us = 0;
    if (!receiveValue(4, us))
        return false;
    if (queueUsage_ + kDelayCost > kOpBufferSize)
        return nak();
    queue_.push_back({.isDelay = true, .delayUs = us});
    queueUsage_ += kDelayCost;
    return ack();
}

bool SerprogSession::spiOperation(bool offered) {
    uint32_t sendLength = 0, readLength = 0;
    if (!receiveValue(3, sendLength) || !receiveValue(3, readLength))
        return false;
    // Only the bytes to send follow on the stream, so only sendLength is discarded.
    if (!offered || sendLength > kMaxWriteLength || readLength > kMaxReadLength)
        return discard(sendLength) && nak();
    std::vector<uint8_t> out(sendLength);
    if (!receive(out))
        return false;
    // The answer is ACK and the bytes read, so it goes out in one piece.
    std::vector<uint8_t> answer(1 + readLength);
    answer[0] = kAck;
    // The frame's read bytes land right behind the ACK, which spares the copy that ack() would
    // make.
    bus_.spiFrame(out, std::span<uint8_t>(answer).subspan(1));
    send(answer);
    return true;
}

// Runs in arrival order, so delays fall between the writes they were queued between. The queue is
// empty afterwards, and a second O_EXEC just gets its ACK.
void SerprogSession::executeQueue() {
    for (const QueuedOp& op : queue_) {
        if (op.isDelay) {
            bus_.delayUs(op.delayUs);
            continue;
        }
        for (uint32_t i = 0; i < op.length; ++i)
            bus_.write(op.address + i, queuedData_[op.offset + i]);
    }
    clearQueue();
}

// These three change together: offsets in queue_ index queuedData_, and queueUsage_ is the summed
// cost of both.
void SerprogSession::clearQueue() {
    queue_.clear();
    queuedData_.clear();
    queueUsage_ = 0;
}

}  // namespace sim::serprog
