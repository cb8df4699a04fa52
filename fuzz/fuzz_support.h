// What the fuzz targets share: a check that aborts with its reason (so that
// libFuzzer keeps the input), the console captured for comparison, a working
// folder of the process's own, the program's records as a program start
// leaves them, and a simulated PC to run the program on.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ati/config/ati_config.h"
#include "sim/chips/ati_chip.h"
#include "sim/machine.h"
#include "tests/support/program_records.h"

namespace fuzz {

// Shows a console text with its control characters visible.
inline std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += char(c);
    }
    return out;
}

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what);
    if (!detail.empty()) std::fprintf(stderr, "*** %s\n", visible(detail).c_str());
    std::abort();
}

// Without a detail no text is made: the checks run in loops over every byte.
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}
inline void check(bool ok, const char* what, const std::string& detail) {
    if (!ok) fail(what, detail);
}

// A file in memory: emptying and writing it costs no file system work.
inline int memoryFile(const char* name) {
    int fd = memfd_create(name, 0);
    if (fd < 0) fail("cannot make a file in memory", name);
    return fd;
}

// stdout is a stream in memory for the life of the process (libFuzzer
// reports on stderr), so that each run's console text can be read back
// without a system call. The program prints through stdout alone.
class Console {
public:
    static Console& instance() {
        static Console console;
        return console;
    }

    // The text from here on is the next run's.
    void start() {
        std::fflush(stdout);
        std::fseek(stdout, 0, SEEK_SET);
    }

    // A memory stream's length is its position once flushed.
    std::string text() {
        std::fflush(stdout);
        return std::string(buffer_, size_);
    }

private:
    Console() {
        std::fflush(stdout);
        std::FILE* stream = open_memstream(&buffer_, &size_);
        if (stream == nullptr) fail("cannot capture stdout");
        stdout = stream;
    }
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// A fresh folder of the process's own.
inline const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/tarnvel-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) fail("cannot make a working folder");
        return std::filesystem::path(name);
    }();
    return folder;
}

// The working folder is the current directory while one of these lives (the
// program reads BNDN.INI and the image files from there); libFuzzer's own
// corpus and artifact paths keep their meaning outside.
class InWorkFolder {
public:
    InWorkFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(workFolder()); }
    ~InWorkFolder() { std::filesystem::current_path(previous_); }
    InWorkFolder(const InWorkFolder&) = delete;
    InWorkFolder& operator=(const InWorkFolder&) = delete;

private:
    std::filesystem::path previous_;
};

inline void writeFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        fail("cannot write a file in the working folder", name);
}

// A stream at the start of the file in memory `fd` (the program closes
// the files it is given; the offset is shared, so it is set each time).
inline std::FILE* streamAtStart(int fd, const char* mode) {
    int own = dup(fd);
    std::FILE* file = own < 0 || lseek(own, 0, SEEK_SET) != 0 ? nullptr : fdopen(own, mode);
    if (file == nullptr) fail("cannot open a file in memory");
    return file;
}

// The bytes as a file opened for reading, as the program opens the files it
// is given; the file lies in memory and is written again for each input.
inline std::FILE* fileHolding(const uint8_t* data, size_t size) {
    static const int fd = memoryFile("input");
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)))
        fail("cannot write the input file");
    return streamAtStart(fd, "rb");
}

// A file to write from its start, in memory. It is not emptied (what lies
// past the bytes a run writes is an earlier input's): read back only as
// much as the position says was written.
inline std::FILE* scratchFile() {
    static const int fd = memoryFile("scratch");
    return streamAtStart(fd, "r+b");
}

// The program's records as the start of a run leaves them.
inline void resetProgram() { resetProgramRecords(); }

// Reads vevederu.cfg text into atiConfig as the program's start does.
inline void loadConfig(const std::string& text) {
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) fail("fmemopen failed");
    parseAtiConfig(file);
    std::fclose(file);
}

// Chips and parts of the machines below, as an example's vevederu.cfg has them.
constexpr char kAtiConfig[] =
    "asic 5159 FFFF KV7000 E4 F00000 400000\n"
    "init_reg 50 FFFFFFFF 100 FFFFFFFF 0\n"
    "end_reg 54 0 0\n"
    "wr_en 30 FFFFFFFF 80\n"
    "wr_dis 30 FFFFFF7F 0\n"
    "asic_sf 5B60 FFF0 KV9600 FFFF 0 0\n"
    "wr_en 4C FFFFFFFF 2\n"
    "wr_dis 4C FFFFFFFD 0\n"
    "rom D5BF SST39VF010 20000 0\n";

// One AGP card, chip 5159h, with a parallel SST39VF010 behind normal wiring
// (window offset = chip address), and no image file: nothing is written
// back when the program ends.
constexpr char kParallelCard[] =
    "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\nlink = \"agp\"\n"
    "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\nwiring = \"normal\"\n";

// kParallelCard and a PCI Express card, chip 5B60h, with a serial M25P05.
constexpr char kTwoCards[] =
    "[[card]]\nat = \"01:00.0\"\nvendor = 0x1002\ndevice = 0x5159\nlink = \"agp\"\n"
    "[card.ati]\nrom_type = 4\nflash = \"SST39VF010\"\nwiring = \"normal\"\n"
    "[[card]]\nat = \"02:00.0\"\nvendor = 0x1002\ndevice = 0x5B60\nlink = \"pcie\"\n"
    "command = 0x0006\nclass = 0x038000\n"
    "[card.ati]\nrom_type = 6\nflash = \"M25P05\"\n";

// The machine of `toml` as it powers up, made the platform. It is built
// once for the process (a target runs one machine) and powered up again for
// each input: the machine file is read once.
inline sim::Machine& poweredUpMachine(const char* toml, const std::string& keys) {
    static std::unique_ptr<sim::Machine> machine;
    static const char* builtFrom = nullptr;
    static std::string builtKeys;
    if (machine && builtFrom == toml && builtKeys == keys) {
        machine->reset();
    } else {
        Console::instance();  // the machine's video BIOS writes where stdout then goes
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = keys;
        sim::setCurrentMachine(nullptr);
        machine = sim::Machine::fromText(toml, workFolder(), options);
        builtFrom = toml;
        builtKeys = keys;
    }
    sim::setCurrentMachine(machine.get());
    return *machine;
}

// Puts `rom` (FFh past its end) into a flash part.
inline void fillPart(std::vector<uint8_t>& contents, const uint8_t* rom, size_t size) {
    std::memset(contents.data(), 0xFF, contents.size());
    if (size > 0) std::memcpy(contents.data(), rom, std::min(size, contents.size()));
}

// The machine of `toml` powered up, the platform, with `rom` in the flash
// part of card 0.
inline sim::Machine& bootMachine(const char* toml, const uint8_t* rom, size_t size) {
    sim::Machine& machine = poweredUpMachine(toml, "");
    fillPart(dynamic_cast<sim::AtiChip&>(machine.card(0)).part()->contents(), rom, size);
    return machine;
}

// What card 0's flash part holds, in its own address order.
inline const std::vector<uint8_t>& romOf(sim::Machine& machine) {
    return dynamic_cast<sim::AtiChip&>(machine.card(0)).part()->contents();
}

}  // namespace fuzz
