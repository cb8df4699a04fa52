/*
 * Serves one flash part to one client at a time over a listening socket. runServer prepares the
 * part, the stop signals and the listener in that order, then gives each accepted socket a channel
 * and a session; how the channel ended decides whether another client is awaited. The signal
 * handler, acceptClient and the channels share the stop pipe. The image is saved once, after the
 * loop.
 */
#include "sim/serprog/serprog_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "sim/chips/rom_image_file.h"
#include "sim/serprog/programmer_bus.h"
#include "sim/serprog/serprog_session.h"
#include "sim/serprog/socket_channel.h"

namespace sim::serprog {
namespace {

constexpr int kStartFailed = 2;
constexpr int kSaveFailed = 1;

// SIGINT and SIGTERM write to this pipe, which every wait of the server watches.
int stopPipe[2] = {-1, -1};

// Uses only write(), which is allowed in a signal handler, and restores errno because the
// interrupted code may be about to read it. A full pipe drops the byte harmlessly: it is readable
// already.
extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

bool installStopSignals() {
    // The pipe must exist before the handlers are installed, as they write to it. A later call
    // keeps the first pipe.
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Writing to a client that has gone then fails with an error instead of ending the process
    // before the image is saved.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Owns a descriptor and closes it on scope exit; a negative one means there is nothing to close.
// Copying is barred because two owners would close the same number.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Loopback only: nothing outside this machine can reach the programmer.
int listenOnLoopback(uint16_t port, uint16_t& boundPort, std::string& problem) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = std::strerror(errno);
        return -1;
    }
    // Lets a restarted server bind its port again while old connections are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close, which may change errno.
        problem = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // With port 0 the system picks a port at bind, and getsockname has put that choice into
    // address.
    boundPort = ntohs(address.sin_port);
    return fd;
}

// Waits for a client; the connected socket, or -1 with `end` saying why not.
int acceptClient(int listener, std::chrono::milliseconds idleLimit, ChannelEnd& end) {
    while (true) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(idleLimit.count()));
        // After a stop signal interrupts the wait, the next poll finds the handler's byte in the
        // pipe. The idle limit starts afresh.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            end = ChannelEnd::Idle;
            return -1;
        }
        // Checked before accepting, so a stop wins over a client that is waiting at the same
        // moment. The byte is left in the pipe.
        if (ready < 0 || fds[1].revents != 0) {
            end = ChannelEnd::Stopped;
            return -1;
        }
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;  // the client went before it was taken
        // Sends small answers at once rather than holding them back to be joined with later ones.
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return client;
    }
}

const char* busName(PartBus bus) { return bus == PartBus::Spi ? "SPI" : "parallel"; }

}  // namespace

int runServer(const ServerOptions& options) {
    std::unique_ptr<ProgrammerBus> bus;
    // A bad part name or an unreadable image ends the start here, before any port is opened.
    try {
        bus = std::make_unique<ProgrammerBus>(options.part);
        if (options.image)
            bus->contents() = loadRomImage(*options.image, bus->size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnvel-sim: %s\n", error.what());
        return kStartFailed;
    }
    if (!installStopSignals()) {
        std::fprintf(stderr, "tarnvel-sim: cannot set up signals: %s\n", std::strerror(errno));
        return kStartFailed;
    }
    uint16_t port = 0;
    std::string problem;
    Descriptor listener(listenOnLoopback(options.port, port, problem));
    if (listener.get() < 0) {
        std::fprintf(stderr, "tarnvel-sim: cannot listen on 127.0.0.1:%u: %s\n",
                     unsigned{options.port}, problem.c_str());
        return kStartFailed;
    }
    std::fprintf(stderr, "tarnvel-sim: serprog on 127.0.0.1:%u, part %s (%s, %u KB)\n",
                 unsigned{port}, bus->partName().c_str(), busName(bus->bus()),
                 unsigned{bus->size() / 1024});
    std::fflush(stderr);

    // poll counts in milliseconds, so 60 s becomes 60000.
    const std::chrono::milliseconds idleLimit = options.idleLimit;
    ChannelEnd end = ChannelEnd::Open;
    while (end != ChannelEnd::Idle && end != ChannelEnd::Stopped) {
        // Declared before the channel, so the socket is closed only after the channel using it is
        // gone. On failure acceptClient has already set end to the reason.
        Descriptor client(acceptClient(listener.get(), idleLimit, end));
        if (client.get() < 0)
            break;
        SocketChannel channel(client.get(), stopPipe[0], idleLimit);
        SerprogSession(*bus, channel).run();
        // Answers may still be held back in the channel, and they must go out before the socket
        // closes.
        channel.flush();
        end = channel.end();
        // Work the part has started finishes here, so neither the next client nor the saved image
        // meets it half done.
        bus->settle();
    }

    int status = 0;
    // Reached after an idle end and after a signal alike; a failed save changes the exit status,
    // but the closing line is still printed.
    if (options.image) {
        try {
            saveRomImage(*options.image, bus->contents());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tarnvel-sim: %s\n", error.what());
            status = kSaveFailed;
        }
    }
    if (end == ChannelEnd::Idle)
        std::fprintf(stderr, "tarnvel-sim: serprog ended: idle for %lld s\n",
                     static_cast<long long>(options.idleLimit.count()));
    else
        std::fprintf(stderr, "tarnvel-sim: serprog ended by a signal\n");
    return status;
}

}  // namespace sim::serprog
