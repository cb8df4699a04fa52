// tarnvel-sim's serprog programmer: serves one part of the catalogue to
// serprog clients (flashrom's `-p serprog:ip=127.0.0.1:PORT`) on the IPv4
// loopback address, one connection after another, keeping the part's
// contents between them.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sim::serprog {

struct ServerOptions {
    uint16_t port = 0;  // 0: any free port (the ready line names it)
    std::string part;
    std::optional<std::filesystem::path> image;
    std::chrono::seconds idleLimit{60};
};

// Serves until SIGINT or SIGTERM, or until no client has sent anything (nor
// connected) for the idle limit; then saves the image. Lines on stderr: one
// when it listens ("tarnvel-sim: serprog on 127.0.0.1:PORT, part NAME (BUS,
// SIZE KB)"), one when it ends. Returns the exit status: 0 after a clean end,
// 1 when the image could not be saved, 2 when it could not start.
int runServer(const ServerOptions& options);

}  // namespace sim::serprog
