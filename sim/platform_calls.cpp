// hw/platform.h on the simulated PC: every call acts on the current machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "hw/platform.h"
#include "sim/machine.h"

namespace {
// Looks the current machine up on every call instead of keeping it, so a machine replaced between
// two platform calls is picked up at once. With none set there is no object to return a reference
// to, and the program aborts after the message. Every call below except createResultFile goes
// through here.
sim::Machine& machine() {
    sim::Machine* machine = sim::currentMachine();
    if (!machine) {
        std::fprintf(stderr, "tarnvel-sim: a platform call was made with no machine set up\n");
        std::abort();
    }
    return *machine;
}
}  // namespace

namespace platform {

void intCall(uint8_t n, Registers& regs) { machine().intCall(n, regs); }

// The second argument is the access width in bytes; the cast then keeps just the low 8 or 16 bits
// of the result.
uint8_t inByte(uint16_t port) { return static_cast<uint8_t>(machine().in(port, 1)); }
uint16_t inWord(uint16_t port) { return static_cast<uint16_t>(machine().in(port, 2)); }
uint32_t inDword(uint16_t port) { return machine().in(port, 4); }
void outByte(uint16_t port, uint8_t value) { machine().out(port, 1, value); }
void outWord(uint16_t port, uint16_t value) { machine().out(port, 2, value); }
void outDword(uint16_t port, uint32_t value) { machine().out(port, 4, value); }

uint8_t readByte(uint32_t linear) {
    sim::Machine& m = machine();
    if (uint8_t byte; m.readStreamedByte(linear, byte)) return byte;
    return static_cast<uint8_t>(m.readLinear(linear, 1));
}
uint16_t readWord(uint32_t linear) { return static_cast<uint16_t>(machine().readLinear(linear, 2)); }
uint32_t readDword(uint32_t linear) { return machine().readLinear(linear, 4); }
void writeByte(uint32_t linear, uint8_t value) { machine().writeLinear(linear, 1, value); }
void writeWord(uint32_t linear, uint16_t value) { machine().writeLinear(linear, 2, value); }
void writeDword(uint32_t linear, uint32_t value) { machine().writeLinear(linear, 4, value); }
void readBlock(uint32_t linear, void* destination, uint32_t length) { machine().readBlock(linear, destination, length); }
void writeBlock(uint32_t linear, const void* source, uint32_t length) { machine().writeBlock(linear, source, length); }

uint32_t clockMs() { return machine().clockMs(); }
// The wait goes to the same machine that answers clockMs; nothing here sleeps on the host.
void delayMs(uint32_t milliseconds) { machine().delayMs(milliseconds); }

bool keyAvailable() { return machine().keyAvailable(); }
int readKey() { return machine().readKey(); }
// --inspect reads a BIOS file before any machine is set up: no keyboard then.
void keepKeysOffStandardInput() {
    if (sim::currentMachine() != nullptr) machine().keyboard().keepOffStandardInput();
}

unsigned stackPrivilege() { return machine().stackPrivilege(); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// The simulator runs as an ordinary user in a folder of its own: plain text
// files, links followed. Opened without blocking and kept only when it is a
// plain file, so a FIFO in the file's place cannot hold the run at its end.
std::FILE* createResultFile(const char* name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat opened;
    int flags = fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flags >= 0 &&
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0)
        file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
    return file;
}

void exitProgram(int status) { machine().exitProgram(status); }

void holdSignals(void (*arrived)(int signal)) { machine().holdSignals(arrived); }
int releaseSignals() { return machine().releaseSignals(); }
void actOnSignal(int signal) { machine().actOnSignal(signal); }

}  // namespace platform
