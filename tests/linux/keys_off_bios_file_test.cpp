// When the BIOS file is the program's standard input, no key is ever read
// from it: with no terminal to read keys from, a prompt finds no keys at all
// (status 124) instead of taking a byte of the image for the answer.
#include <fcntl.h>
#include <unistd.h>

#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

// A new session has no controlling terminal: /dev/tty cannot be opened.
void promptWithoutTerminal(bool biosFileOnStdin) {
    setsid();
    int bytes[2];
    if (pipe(bytes) != 0 || write(bytes[1], "y", 1) != 1) std::exit(2);
    close(bytes[1]);
    dup2(bytes[0], STDIN_FILENO);
    linux_platform::configure({});
    if (biosFileOnStdin) platform::keepKeysOffStandardInput();
    while (!platform::keyAvailable()) {
    }
    std::exit(platform::readKey() == 'y' ? 0 : 3);
}

TEST(KeysOffBiosFile, NoKeyIsTakenFromABiosFileOnStdin) {
    EXPECT_EXIT(promptWithoutTerminal(true), ::testing::ExitedWithCode(124), "tarnvel: no more keys");
    // Without the BIOS file there, stdin's bytes are the keys, as before.
    EXPECT_EXIT(promptWithoutTerminal(false), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace linux_test
