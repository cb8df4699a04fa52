// A connected TCP socket as the client's byte stream. Answers are gathered and
// sent when the next read would have to wait for the client, so a client that
// streams commands gets its answers in few segments. A read gives up when the
// client has been silent for the idle limit or the server is told to stop
// (the stop descriptor becomes readable).
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/serprog/byte_channel.h"

namespace sim::serprog {

enum class ChannelEnd { Open, ClientGone, Idle, Stopped };

class SocketChannel : public ByteChannel {
public:
    SocketChannel(int socket, int stopDescriptor, std::chrono::milliseconds idleLimit);
    bool read(std::span<uint8_t> into) override;
    void write(std::span<const uint8_t> bytes) override;
    // Sends what is held back; false when that could not be done.
    bool flush();
    ChannelEnd end() const { return end_; }

private:
    // Waits until the socket is ready for `events`; false (and end_ set) when
    // the wait ends otherwise.
    bool waitFor(short events);
    bool fill();

    int socket_;
    int stop_;
    std::chrono::milliseconds idleLimit_;
    std::vector<uint8_t> in_;  // a buffer of kReceiveChunk bytes, filled up to inEnd_
    size_t inNext_ = 0;
    size_t inEnd_ = 0;
    unsigned fillsSinceStopCheck_ = 0;
    std::vector<uint8_t> out_;
    ChannelEnd end_ = ChannelEnd::Open;
};

}  // namespace sim::serprog
