// "-i": one row per ATI adapter with its flash part, its wiring and whether
// it is write-protected. Every row sets its adapter up and releases it again;
// the result is the number of the active (boot-up) adapter.
#include "ati/commands/list_adapters.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/config/ati_config.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "ati/adapter/rom_type.h"
#include "ati/commands/serial_lock_probe.h"
#include "ati/flash/serial/serial_flash.h"
#include "hw/pci_bios.h"

namespace {

constexpr int kNoAdapterFound = 1;
constexpr int kNoActiveAdapter = 9;
constexpr int kSerialNotIdle = 81;
constexpr uint16_t kNoPresenceTest = 0xFFFF;
// The lock probe could not run (no memory for its copy): neither " no" nor
// "yes" would be true.
constexpr const char* kLockNotTested = "  -";

const char kNoAccessRest[] = "  no    -         -         -     -    -\n";

__attribute__((format(printf, 2, 3))) void append(std::string& row, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    row += text;
}

// Chips whose HDCP keys sit in the top 1 KB of a 64 KB ROM, which the lock
// test must not write.
uint32_t parallelLockLength(uint16_t deviceId) {
    return deviceId == 0x5157 || deviceId == 0x4C57 ? 0xFC00 : 0x10000;
}

uint16_t readPartId(RomWindow window, bool inverted) {
    return inverted ? readFlashIdInverted(window) : readFlashId(window);
}

// Parallel kind: identification through the line map, then the lock test.
void appendParallelRest(std::string& row, const Adapter& adapter, AsicDef& asic, unsigned romType,
                        std::string& note) {
    RegisterAperture regs;
    RomWindow window;
    if (SetupAccess(adapter.bus, adapter.devfn, asic, regs, window, kSetupWrite) != nullptr) {
        row += kNoAccessRest;
        return;
    }
    row += asic.detectReg != kNoPresenceTest ? " yes  " : "  -   ";
    identifyChip(adapter.bus, adapter.devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor, ChipId.revMinor,
               ChipId.strap);
    uint32_t lockLength = parallelLockLength(ChipId.deviceId);

    runWriteEnable(regs, asic);
    setRomLineMap(0);
    int remap = 0;
    int locked = 0;
    bool inverted = ChipId.deviceId == 0x514C && ChipId.strap == 0 && romTypeNames[romType] == kParallelName;
    if (inverted) note = "R200 Parallel ROM: TVO/DVO inverted.\n";
    uint16_t partId = readPartId(window, inverted);
    if (findRomSize(partId) != 0) {
        locked = testParallelLock(window, lockLength, {partId, inverted}).locked;
    } else {
        setRomLineMap(1);
        remap = 1;
        partId = readPartId(window, inverted);
        if (findRomSize(partId) != 0) locked = testParallelLock(window, lockLength, {partId, inverted}).locked;
    }
    runWriteDisable(regs, asic);

    if (const char* name = findRomName(partId))
        append(row, "%04X %-15s %s  %s  %#x\n", partId, name, yesNoText[remap], yesNoText[locked ? 1 : 0],
               findRomSize(partId));
    else
        append(row, "%04X unknown          -     -    -\n", partId);
    SetupAccess(adapter.bus, adapter.devfn, asic, regs, window, kSetupRelease);
}

// Serial kind: the part's answers refine the strap type. False when the part
// stayed busy, which ends the whole listing.
bool appendSerialRest(std::string& row, const Adapter& adapter, AsicDef* asic, unsigned romType) {
    RegisterAperture regs;
    RomWindow window;
    if (asic != nullptr && SetupAccess(adapter.bus, adapter.devfn, *asic, regs, window, kSetupWrite) == nullptr) {
        SerialIdentity identity = identifySerialFlash(regs, window, romType);
        if (!identity.ok) return false;
        romType = identity.romType;
        SetupAccess(adapter.bus, adapter.devfn, *asic, regs, window, kSetupRelease);
        romType = foldSerialRomType(romType);
    }
    int lock = probeSerialLock(adapter.bus, adapter.devfn, adapter.asicIndex);
    const char* lockText = lock == 2 ? kLockNotTested : yesNoText[lock == 1 ? 1 : 0];
    append(row, "  -    -   %-14s   -   %s  %#x\n", romTypeNames[romType], lockText, serialRomSize(romType));
    return true;
}

}  // namespace

int listAdapters() {
    uint16_t count = scanAdapters();
    if (count == 0) {
        std::printf("ATI video adapter not found.\n");
        return kNoAdapterFound;
    }
    std::printf("adapter bn dn dID       asic       flash  ID    flash type   remap lock romsize");
    std::printf("\n======= == == ==== =============== ===== ==== ============== ===== ==== =======\n");
    std::fflush(stdout);

    int active = -1;
    std::string note;
    for (int number = 0; number < count; ++number) {
        const Adapter& adapter = AdapterTable.entries[number];
        // The strap as probeRomKind reads it, leaving parallelRom as the scan set it.
        unsigned romType = readRomType(adapter.bus, adapter.devfn);
        tracePrint("\n%d %d bn:%x dn:%x asictype:0x%X romid:%d\n", number, count, adapter.bus, adapter.devfn,
                   adapter.asicIndex, romType);
        char mark = ' ';
        if (isActiveDisplay(adapter.bus, adapter.devfn)) {
            mark = '*';
            active = number;
        }

        // An adapter that matched no definition of the kind its ROM needs
        // has no name, no scripts and no presence test: it is shown as one
        // whose access could not be set up.
        AsicDef* asic = adapter.asicIndex < atiConfig.asicCount ? &atiConfig.asics[adapter.asicIndex] : nullptr;
        std::string row;
        append(row, "   %d%c   %02X %02X %04X %-15s ", number, mark, adapter.bus, adapter.devfn,
               pciReadWord(adapter.bus, adapter.devfn, 0x02), asic != nullptr ? asic->name : "");

        if (isParallelRomType(romType)) {
            if (asic != nullptr)
                appendParallelRest(row, adapter, *asic, romType, note);
            else
                row += kNoAccessRest;
        } else if (!appendSerialRest(row, adapter, asic, romType)) {
            return kSerialNotIdle;
        }
        std::printf("%s", row.c_str());
    }

    int result = active < 0 ? kNoActiveAdapter : active;
    std::printf("%s", note.c_str());
    std::printf("\nNote: * - Active/boot-up device.\n");
    tracePrint("active = %d\n", result);
    return result;
}
