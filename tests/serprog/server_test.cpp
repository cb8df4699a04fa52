// The programmer as a process: one client after another on the loopback
// address, the part's contents kept between them and saved at the end, and
// an end that always comes (a signal, or the idle limit).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/serprog/conversation.h"
#include "tests/serprog/server_process.h"
#include "tests/support/scenario.h"

namespace serprog_test {
namespace {

// Starts the simulator's serprog server as a child process and checks its ready line, its answers
// to TCP clients, its exit status, its error text and the image it saves. A test first requires a
// nonzero port from ServerProcess, then talks to that port if it needs a client, and at the end
// stops the server by a signal or waits for the idle limit. Refused starts are checked by running
// the program to completion through scenario::Directory and comparing status and error text. The
// patterned image gives neighbouring bytes different values, so a read shifted by a few bytes
// shows up.
std::string patternImage(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

std::string readyLine(uint16_t port, const std::string& part) {
    return "tarnvel-sim: serprog on 127.0.0.1:" + std::to_string(port) + ", part " + part;
}

// The name is used twice: in failure messages through PrintTo, and as the suffix of the generated
// test's name, so it must stay alphanumeric and unique.
struct StopCase {
    int signal;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StopCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class SerprogServerStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SerprogServerStop, KeepsThePartBetweenClientsAndSavesItAtTheEnd) {
    scenario::Directory dir;
    const std::string image = patternImage(128 * 1024);
    dir.write("part.rom", image);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real number is
    // then taken from server.port().
    ServerProcess server({"--serprog", "0", "--part", "M25P10", "--image",
                          (dir / "part.rom").string(), "--idle", "30"});
    ASSERT_NE(server.port(), 0) << server.readyLine();
    EXPECT_EQ(server.readyLine(), readyLine(server.port(), "M25P10") + " (SPI, 128 KB)\n");
    {
        // The block ends this client's life before the second one connects, so what the second
        // reads must have been kept by the server and not by a connection.
        TcpClient first(server.port());
        ASSERT_TRUE(first.connected());
        EXPECT_EQ(first.exchange(spiOp({0x03, 0x00, 0x00, 0x00}, 4), 5),
                  (Bytes{0x06, 0x07, 0x26, 0x45, 0x64}));
        // The image holds 07h 26h at 100h: programming ANDs.
        EXPECT_EQ(first.exchange(join({spiOp({0x06}, 0), spiOp({0x02, 0x00, 0x01, 0x00, 0xF3, 0xF0}, 0),
                                       delay(10'000), kExecute}),
                                 4),
                  (Bytes{0x06, 0x06, 0x06, 0x06}));
    }
    {
        // The expected bytes are the image's ANDed with what the first client programmed: 07h &
        // F3h = 03h and 26h & F0h = 20h, after one ACK.
        TcpClient second(server.port());
        ASSERT_TRUE(second.connected());
        EXPECT_EQ(second.exchange(spiOp({0x03, 0x00, 0x01, 0x00}, 2), 3),
                  (Bytes{0x06, 0x03, 0x20}));
    }
    EXPECT_EQ(server.stop(GetParam().signal), 0);
    EXPECT_EQ(server.errorText(), "tarnvel-sim: serprog ended by a signal\n");
    std::string saved = dir.read("part.rom");
    // An ASSERT, because the lines below index up to 101h and a shorter file would put them out of
    // range.
    ASSERT_EQ(saved.size(), image.size());
    EXPECT_EQ(static_cast<uint8_t>(saved[0x100]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(saved[0x101]), 0x20);
    // With the two programmed bytes put back, one comparison of the whole image proves that no
    // other byte changed.
    saved[0x100] = image[0x100];
    saved[0x101] = image[0x101];
    EXPECT_EQ(saved, image);
    EXPECT_FALSE(dir.exists("part.rom.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Serprog, SerprogServerStop,
                         ::testing::Values(StopCase{SIGTERM, "SIGTERM"}, StopCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerprogServer, EndsByItselfWhenNoClientComes) {
    scenario::Directory dir;
    // The image file does not exist yet in the fresh folder, and the one-second limit keeps the
    // test short; the five seconds allowed below leave room for a slow machine.
    ServerProcess server({"--serprog", "0", "--part", "AT29C512", "--image",
                          (dir / "new.rom").string(), "--idle", "1"});
    ASSERT_NE(server.port(), 0) << server.readyLine();
    EXPECT_EQ(server.readyLine(), readyLine(server.port(), "AT29C512") + " (parallel, 64 KB)\n");
    EXPECT_EQ(server.waitExit(std::chrono::seconds(5)), 0);
    EXPECT_EQ(server.errorText(), "tarnvel-sim: serprog ended: idle for 1 s\n");
    // A missing image is an erased part, and is saved as one.
    EXPECT_EQ(dir.read("new.rom"), std::string(64 * 1024, '\xFF'));
}

TEST(SerprogServer, EndsByItselfWhenAClientFallsSilent) {
    ServerProcess server({"--serprog", "0", "--part", "M25P05", "--idle", "1"});
    ASSERT_NE(server.port(), 0) << server.readyLine();
    TcpClient client(server.port());
    ASSERT_TRUE(client.connected());
    // The sync NOP proves that the session is running. The client then stays connected and sends
    // nothing, so the idle limit has to end the server in spite of an open connection.
    EXPECT_EQ(client.exchange({0x10}, 2), (Bytes{0x15, 0x06}));
    EXPECT_EQ(server.waitExit(std::chrono::seconds(5)), 0);
    EXPECT_EQ(server.errorText(), "tarnvel-sim: serprog ended: idle for 1 s\n");
}

TEST(SerprogServer, ListensOnTheLoopbackAddressOnly) {
    ServerProcess server({"--serprog", "0", "--part", "M25P05", "--idle", "10"});
    ASSERT_NE(server.port(), 0) << server.readyLine();
    char expected[32];
    std::snprintf(expected, sizeof expected, "0100007F:%04X", server.port());
    std::ifstream table("/proc/net/tcp");
    std::string line;
    int listening = 0;
    while (std::getline(table, line)) {
        char local[64] = {}, remote[64] = {};
        unsigned state = 0;
        // The heading line fails to parse and is skipped. Adding 8 to expected passes over the
        // address digits, so a listener on this port is picked whatever its address; one bound to
        // all addresses would be found here and then fail the comparison below.
        if (std::sscanf(line.c_str(), " %*d: %63s %63s %x", local, remote, &state) == 3 &&
            state == 0x0A /* LISTEN */ && std::string(local).ends_with(expected + 8)) {
            EXPECT_EQ(std::string(local), expected);
            ++listening;
        }
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(server.stop(), 0);
}

TEST(SerprogServer, APortInUseEndsItAtOnce) {
    // This server has to stay alive until the second run is over, since it is what holds the port.
    ServerProcess first({"--serprog", "0", "--part", "M25P05", "--idle", "10"});
    ASSERT_NE(first.port(), 0) << first.readyLine();
    scenario::Directory dir;
    const std::string port = std::to_string(first.port());
    scenario::Result result = dir.run({"--serprog", port, "--part", "M25P05"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tarnvel-sim: cannot listen on 127.0.0.1:" + port +
                              ": Address already in use\n");
    EXPECT_EQ(first.stop(), 0);
}

// The problem is the complete error text, compared for equality, so a change in wording or a
// second line fails the test.
struct BadLine {
    std::vector<std::string> arguments;
    std::string problem;
};

// Follows the problem on the same line for a wrong option or value; the unknown part name in the
// first case is reported without it.
const char kUsage[] = " (serprog: --serprog PORT --part NAME [--image FILE] [--idle SECONDS])\n";

TEST(SerprogServer, ABadCommandLineIsRefusedBeforeAnythingStarts) {
    const BadLine cases[] = {
        {{"--serprog", "0", "--part", "M25P11"}, "tarnvel-sim: unknown part M25P11\n"},
        {{"--serprog", "0"}, std::string("tarnvel-sim: --serprog needs a port and a part") + kUsage},
        {{"--serprog", "70000", "--part", "M25P10"}, std::string("tarnvel-sim: bad port 70000") + kUsage},
        {{"--serprog=1x", "--part", "M25P10"}, std::string("tarnvel-sim: bad port 1x") + kUsage},
        {{"--serprog", "0", "--part", "M25P10", "--idle", "0"},
         std::string("tarnvel-sim: bad idle limit 0") + kUsage},
        {{"--serprog", "0", "--part", "M25P10", "--machine", "m.toml"},
         std::string("tarnvel-sim: unknown option --machine") + kUsage},
        {{"--serprog", "0", "--part"}, std::string("tarnvel-sim: --part needs a value") + kUsage},
    };
    scenario::Directory dir;
    for (const BadLine& bad : cases) {
        scenario::Result result = dir.run(bad.arguments);
        EXPECT_EQ(result.status, 2) << bad.problem;
        EXPECT_EQ(result.err, bad.problem);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace serprog_test
