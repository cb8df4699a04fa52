// vevederu.cfg as a user may have edited it: any bytes. The reader must end,
// stay inside its tables and leave only well-formed definitions behind.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "ati/commands/flash_parallel.h"
#include "fuzz/fuzz_support.h"
#include "image/bios_image.h"

namespace {

bool terminated(const char* text, size_t capacity) { return std::memchr(text, '\0', capacity) != nullptr; }

template <int Capacity>
void checkScript(const RegScript<Capacity>& script) {
    fuzz::check(script.count <= Capacity, "a register script holds more steps than it has room for");
}

void checkDefinitions() {
    fuzz::check(atiConfig.asicCount <= kMaxAsics, "more chip definitions than the table holds");
    fuzz::check(atiConfig.romCount <= kMaxRoms, "more part definitions than the table holds");
    fuzz::check(atiConfig.programRepeat != 0, "a repeat count of 0 was kept");
    for (int i = 0; i < atiConfig.asicCount; ++i) {
        const AsicDef& asic = atiConfig.asics[i];
        fuzz::check(terminated(asic.kind, sizeof asic.kind), "a chip's kind is not terminated");
        fuzz::check(strcasecmp(asic.kind, "asic") == 0 || strcasecmp(asic.kind, "asic_sf") == 0,
                    "a chip's kind is neither asic nor asic_sf", asic.kind);
        fuzz::check(terminated(asic.name, sizeof asic.name), "a chip's name is not terminated");
        fuzz::check((asic.deviceId & ~asic.deviceMask) == 0, "a chip's device ID holds bits outside its mask");
        checkScript(asic.initScript);
        checkScript(asic.endScript);
        checkScript(asic.writeEnableScript);
        checkScript(asic.writeDisableScript);
    }
    // Nothing is written past the definitions that were counted.
    for (int i = atiConfig.asicCount; i < kMaxAsics; ++i) {
        const AsicDef& asic = atiConfig.asics[i];
        fuzz::check(asic.kind[0] == '\0' && asic.name[0] == '\0' && asic.initScript.count == 0 &&
                        asic.endScript.count == 0 && asic.writeEnableScript.count == 0 &&
                        asic.writeDisableScript.count == 0,
                    "a chip definition past the counted ones was written");
    }
    for (int i = 0; i < atiConfig.romCount; ++i)
        fuzz::check(terminated(atiConfig.roms[i].name, sizeof atiConfig.roms[i].name), "a part's name is not terminated");
    for (int i = atiConfig.romCount; i < kMaxRoms; ++i)
        fuzz::check(atiConfig.roms[i].name[0] == '\0' && atiConfig.roms[i].size == 0,
                    "a part definition past the counted ones was written");
}

// Segment programming writes whole segments of pageSize bytes from chip
// address 0; the lock test and the HDCP restore program the whole part, so
// every segment that starts inside the part and the window is written. A
// part the flash command accepts must keep all of them inside the window.
void checkSegmentsInsideTheWindow() {
    for (int i = 0; i < atiConfig.romCount; ++i) {
        const RomDef& rom = atiConfig.roms[i];
        if (rom.size == 0 || !segmentsFitWindow(rom)) continue;  // never programmed
        if (rom.pageSize == 0) continue;  // bytes up to the write length, at most the window
        uint64_t reach = std::min<uint64_t>(rom.size, kRomWindowSize);
        uint64_t lastBegin = (reach - 1) / rom.pageSize * rom.pageSize;
        fuzz::check(lastBegin + rom.pageSize <= kRomWindowSize,
                    "a part the flash command accepts has segments past the ROM window", rom.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Console::instance().start();
    fuzz::resetProgram();
    runOptions.debugTrace = true;  // the trace lines print what was read: they run too
    // A buffer of exactly the file's size, so a read past its end is caught.
    std::vector<char> text(data, data + size);
    char empty = '\0';
    std::FILE* file = fmemopen(size > 0 ? text.data() : &empty, size, "r");
    if (file == nullptr) fuzz::fail("fmemopen failed");
    // The reports on the file's lines are written, but not to stderr, where
    // one run of every input would bury libFuzzer's own report.
    static std::FILE* reports = std::fopen("/dev/null", "w");
    if (reports == nullptr) fuzz::fail("cannot open /dev/null");
    parseAtiConfig(file, "vevederu.cfg", reports);
    std::fclose(file);
    checkDefinitions();
    checkSegmentsInsideTheWindow();
    return 0;
}
