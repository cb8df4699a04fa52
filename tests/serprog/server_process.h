// tarnvel-sim's serprog programmer as a separate process, the way flashrom
// meets it, and a bare TCP client to talk to it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace serprog_test {

// Starts `tarnvel-sim ARGUMENTS...` with stderr on a pipe and reads the
// ready line, which names the port.
class ServerProcess {
public:
    // Returns once a first line has arrived, stderr has closed or 10 seconds pass without output.
    // Failure shows only as port() being 0; callers must check it.
    explicit ServerProcess(const std::vector<std::string>& arguments) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        pid_ = ::fork();
        // The child's stderr becomes the pipe. If exec fails, _exit ends the child without running
        // the exit handlers or flushing the buffers it inherited from the test process. The parent
        // closes its own write end so that reads see end of file once the child is gone.
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            std::vector<char*> argv;
            std::string program = TARNVEL_SIM_PATH;
            argv.push_back(program.data());
            // execv takes non-const pointers, so the arguments are copied into strings that live
            // until the call.
            std::vector<std::string> copies = arguments;
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        stderr_ = pipeFds[0];
        const std::string line = readLine(std::chrono::seconds(10));
        const std::string address = "127.0.0.1:";
        const size_t at = line.find(address);
        // atoi stops at the first non-digit, so text after the port number does no harm. Without
        // the address, port_ stays 0.
        if (at != std::string::npos)
            port_ = static_cast<uint16_t>(std::atoi(line.c_str() + at + address.size()));
    }
    // Waiting after the kill also reaps the child, so no zombie is left behind.
    ~ServerProcess() {
        if (running())
            ::kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
        if (stderr_ >= 0)
            ::close(stderr_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    // Tells what the last wait saw: a process that ended by itself still counts as running until
    // waitExit reaps it. Until then its pid cannot be reused, so a signal cannot hit another
    // process.
    bool running() const { return pid_ > 0 && status_ == kRunning; }

    // The exit status, or -1 when it did not end within the limit (or by a signal).
    int waitExit(std::chrono::milliseconds limit) {
        // Polls every 5 ms without blocking. The result stays in status_, so later calls return it
        // at once and never wait for a reaped pid.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            int raw = 0;
            pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    // Returns 0 only if the process handles the signal and exits with 0; dying from the signal
    // gives -1.
    int stop(int signal = SIGTERM) {
        if (running())
            ::kill(pid_, signal);
        return waitExit(std::chrono::seconds(10));
    }

    // Everything it wrote on stderr (after the ready line, until it ended).
    std::string errorText() {
        std::string text;
        while (true) {
            std::string line = readLine(std::chrono::seconds(5));
            // Empty means end of file or 5 seconds of silence. A blank line still holds its
            // newline and does not end the loop.
            if (line.empty())
                return text;
            text += line;
        }
    }

    const std::string& readyLine() const { return ready_; }

private:
    // Distinct from the exit codes 0 to 255 and from -1, which stands for an end by signal.
    static constexpr int kRunning = -2;

    // Reads one byte at a time so that nothing past the newline is taken from the pipe. The limit
    // applies to each byte, not the whole line, and an interrupted line is returned without its
    // newline.
    std::string readLine(std::chrono::milliseconds limit) {
        std::string line;
        char c = 0;
        while (c != '\n') {
            pollfd fd{stderr_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(limit.count())) <= 0 || ::read(stderr_, &c, 1) != 1)
                break;
            line += c;
        }
        // The first text ever read is kept for failure messages, even if it is not a proper ready
        // line.
        if (ready_.empty())
            ready_ = line;
        return line;
    }

    pid_t pid_ = -1;
    int stderr_ = -1;
    int status_ = kRunning;
    uint16_t port_ = 0;
    std::string ready_;
};

// A failed connection leaves fd_ at -1, which the other methods treat as closed: send does nothing
// and receive returns no bytes.
class TcpClient {
public:
    explicit TcpClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second close harmless, including the destructor's after an explicit one.
        fd_ = -1;
    }
    void send(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            // May accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
            // into an error return instead of a SIGPIPE that would end the test process.
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    // Up to `count` bytes, fewer when the server closes or stays silent for 5 s.
    std::vector<uint8_t> receive(size_t count) {
        std::vector<uint8_t> bytes;
        while (fd_ >= 0 && bytes.size() < count) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 5000) <= 0)
                break;
            uint8_t buffer[4096];
            // Never takes more than was asked for, so surplus bytes stay queued for the next
            // receive.
            ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    // An answerSize larger than the real answer costs the 5-second silence before the shorter
    // result comes back.
    std::vector<uint8_t> exchange(const std::vector<uint8_t>& bytes, size_t answerSize) {
        send(bytes);
        return receive(answerSize);
    }

private:
    int fd_ = -1;
};

}  // namespace serprog_test
