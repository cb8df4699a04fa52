#include "sim/serprog/socket_channel.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim::serprog {
namespace {

constexpr size_t kReceiveChunk = 64 * 1024;
// Answers held back beyond this go out at once.
constexpr size_t kHeldBackLimit = 64 * 1024;
constexpr std::chrono::microseconds kSpinBeforeSleep{200};
// A client that never pauses must not keep a stop from being seen: a read
// that finds the client's bytes waiting looks for the stop every so many
// reads (a few milliseconds of round trips), not each time.
constexpr unsigned kFillsBetweenStopChecks = 64;

}  // namespace

SocketChannel::SocketChannel(int socket, int stopDescriptor, std::chrono::milliseconds idleLimit)
    : socket_(socket), stop_(stopDescriptor), idleLimit_(idleLimit), in_(kReceiveChunk) {}

bool SocketChannel::waitFor(short events) {
    while (true) {
        pollfd fds[2] = {{socket_, events, 0}, {stop_, POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(idleLimit_.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            end_ = ChannelEnd::ClientGone;
            return false;
        }
        if (ready == 0) {
            end_ = ChannelEnd::Idle;
            return false;
        }
        if (fds[1].revents != 0) {
            end_ = ChannelEnd::Stopped;
            return false;
        }
        return true;
    }
}

bool SocketChannel::fill() {
    if (!flush())
        return false;
    if (++fillsSinceStopCheck_ == kFillsBetweenStopChecks) {
        fillsSinceStopCheck_ = 0;
        pollfd stop{stop_, POLLIN, 0};
        if (::poll(&stop, 1, 0) > 0) {
            end_ = ChannelEnd::Stopped;
            return false;
        }
    }
    // A client in a poll loop answers within microseconds; looking again for
    // a short while before sleeping saves the wake-up on every round trip.
    ssize_t got = -1;
    const auto spinEnd = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    do {
        got = ::recv(socket_, in_.data(), in_.size(), MSG_DONTWAIT);
        if (got < 0)
            sched_yield();  // the client may need this core to answer
    } while (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
             std::chrono::steady_clock::now() < spinEnd);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!waitFor(POLLIN))
            return false;
        do {
            got = ::recv(socket_, in_.data(), in_.size(), 0);
        } while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
        inNext_ = inEnd_ = 0;
        end_ = ChannelEnd::ClientGone;
        return false;
    }
    inEnd_ = static_cast<size_t>(got);
    inNext_ = 0;
    return true;
}

bool SocketChannel::read(std::span<uint8_t> into) {
    size_t done = 0;
    while (done < into.size()) {
        if (end_ != ChannelEnd::Open)
            return false;
        if (inNext_ == inEnd_ && !fill())
            return false;
        size_t take = std::min(into.size() - done, inEnd_ - inNext_);
        std::memcpy(into.data() + done, in_.data() + inNext_, take);
        inNext_ += take;
        done += take;
    }
    return true;
}

void SocketChannel::write(std::span<const uint8_t> bytes) {
    if (end_ != ChannelEnd::Open)
        return;
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    if (out_.size() >= kHeldBackLimit)
        flush();
}

bool SocketChannel::flush() {
    size_t sent = 0;
    while (sent < out_.size()) {
        if (end_ != ChannelEnd::Open)
            break;
        ssize_t n = ::send(socket_, out_.data() + sent, out_.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client is not reading: wait for room, no longer than the idle limit.
            waitFor(POLLOUT);
            continue;
        }
        end_ = ChannelEnd::ClientGone;
    }
    out_.clear();
    return end_ == ChannelEnd::Open;
}

}  // namespace sim::serprog
