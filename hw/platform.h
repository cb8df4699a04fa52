// The PC as the program sees it: the few primitives a DOS extender program
// uses to reach the hardware. Two implementations exist, chosen at link time:
// sim/ (a simulated PC) and platform/linux/ (the real PC). Everything else
// (PCI BIOS calls, DPMI mapping, the speaker, the restart) is built on these.
#pragma once
#include <cstdint>
#include <cstdio>

namespace platform {

// A software interrupt's register block, in and out, with the carry flag.
struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    bool carry = false;
};

// Issues software interrupt n (1Ah PCI BIOS, 10h video BIOS, 31h DPMI).
void intCall(uint8_t n, Registers& regs);

uint8_t inByte(uint16_t port);
uint16_t inWord(uint16_t port);
uint32_t inDword(uint16_t port);
void outByte(uint16_t port, uint8_t value);
void outWord(uint16_t port, uint16_t value);
void outDword(uint16_t port, uint32_t value);

// Accesses at a linear address: the first megabyte (BIOS data area) or an
// address that DPMI 0800h handed out.
uint8_t readByte(uint32_t linear);
uint16_t readWord(uint32_t linear);
uint32_t readDword(uint32_t linear);
void writeByte(uint32_t linear, uint8_t value);
void writeWord(uint32_t linear, uint16_t value);
void writeDword(uint32_t linear, uint32_t value);
// Byte-by-byte copies, in ascending address order.
void readBlock(uint32_t linear, void* destination, uint32_t length);
void writeBlock(uint32_t linear, const void* source, uint32_t length);

// Milliseconds since some fixed moment; and a wait of that many milliseconds.
uint32_t clockMs();
void delayMs(uint32_t milliseconds);

// The keyboard: is a key waiting; read one key without echo (waits for it).
bool keyAvailable();
int readKey();

// The program reads its standard input as a file (the BIOS file): from now
// on no key is taken from it. The real PC reads keys from the terminal; the
// simulator, whose keys come from stdin, answers the next key read with 'n'
// and then has no more keys.
void keepKeysOffStandardInput();

// Requested privilege level of the program's own stack segment (0..3).
unsigned stackPrivilege();

// Whether the program's stderr is a terminal a user watches (the progress
// line of a flash is shown only there).
bool stderrIsTerminal();

// Creates (or truncates) one of the program's own result files (errorid.tmp,
// error.log) in the current directory, open for writing text; nullptr when it
// cannot be created. The real PC, where the program runs as root, refuses a
// symbolic link standing in the file's place (with a line on stderr).
std::FILE* createResultFile(const char* name);

// Ends the program with this exit status; the platform may save state first.
[[noreturn]] void exitProgram(int status);

// The signals that end or stop a run from outside: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the terminal's stop, SIGTSTP. From holdSignals() until the
// matching releaseSignals() one that arrives is kept instead of acting, and
// `arrived` is called with it at once, inside the signal handler (so it may
// make only async-signal-safe calls). A signal the program was started with
// ignored stays ignored. Holds nest: the outermost release ends the hold.
void holdSignals(void (*arrived)(int signal));
// Gives the signals their former actions back; the one to act on: the first
// that ends a run, else SIGTSTP if one came; 0 when none came.
int releaseSignals();
// Has a kept signal act as it would have without the hold: one that ends a
// run ends it here, as the signal does (status 128 + its number from a
// shell), after the platform saved its state; SIGTSTP stops the program until
// it is continued, then returns.
void actOnSignal(int signal);

}  // namespace platform

// The program's own entry; each platform's main() calls it with the
// program's command line (argv[0] first) and ends with its result.
int tarnvelMain(int argc, char** argv);

// --inspect FILE: describes a BIOS file on stdout without touching any
// hardware; 0 for an image or a container, 1 (with a line on stderr naming
// `programName`) for a file of neither kind or one that cannot be read.
int inspectBiosFile(const char* programName, const char* path);
