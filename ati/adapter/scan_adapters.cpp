// Finds the ATI adapters (bus 0..7, function 0) and matches each to the
// first definition of the kind its ROM straps call for.
#include <strings.h>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/config/ati_config.h"
#include "hw/pci_bios.h"

// Each scan refills this table; only entries below count are valid.
AdapterTableRecord AdapterTable;

namespace {
constexpr uint16_t kAtiVendor = 0x1002;

// Ignores the ROM kind, so that probeRomKind, which may briefly change the command register, runs
// only on chips with some definition.
bool anyDefinitionMatches(uint16_t deviceId) {
    for (int i = 0; i < atiConfig.asicCount; ++i)
        if (asicMatchesDevice(atiConfig.asics[i], deviceId)) return true;
    return false;
}

// The first definition that fits both chip and kind wins, so their order matters. Without one the
// result is asicCount, one past the last valid index, which users of the entry must test for.
uint16_t matchDefinition(uint16_t deviceId, int romKind) {
    const char* wanted = romKind == 0 ? "asic_sf" : "asic";
    for (int i = 0; i < atiConfig.asicCount; ++i) {
        const AsicDef& asic = atiConfig.asics[i];
        tracePrint("%X %X %X %s\n", deviceId, asic.deviceMask, asic.deviceId, asic.kind);
        if (asicMatchesDevice(asic, deviceId) && strcasecmp(asic.kind, wanted) == 0)
            return uint16_t(i);
    }
    return atiConfig.asicCount;
}
}  // namespace

uint16_t scanAdapters() {
    AdapterTable.count = 0;
    int probe = 0;
    // The break below leaves only the device loop, so the full table is tested here too.
    for (int bus = 0; bus < 8 && AdapterTable.count < kMaxAdapters; ++bus) {
        for (int device = 0; device < 32; ++device) {
            // The device number sits above three function bits: device 1 gives 0x08.
            uint8_t devfn = uint8_t(device << 3);
            ++probe;
            tracePrint("%d bus:0x%X dev:0x%X \n", probe, bus, devfn);
            if (pciReadWord(uint8_t(bus), devfn, 0x00) != kAtiVendor) continue;
            uint16_t deviceId = pciReadWord(uint8_t(bus), devfn, 0x02);
            if (!anyDefinitionMatches(deviceId)) continue;
            tracePrint("[Init] bus:0x%X dev:0x%X nasic:%d\n", bus, devfn, atiConfig.asicCount);
            // Also sets parallelRom, which after the scan holds the kind of the last adapter
            // found.
            int kind = probeRomKind(uint8_t(bus), devfn);
            uint16_t index = matchDefinition(deviceId, kind);
            int number = AdapterTable.count;
            // An adapter without a fitting definition is still entered, so listAdapters can show
            // it while findFlashAdapter passes it over.
            AdapterTable.entries[number] = Adapter{uint8_t(bus), devfn, index};
            tracePrint(kind == 0
                           ? "[Serial] bus:0x%X dev:0x%X asictype:0x%X na:%d nasic:%d match#:%d\n"
                           : "[Parallel] bus:0x%X dev:0x%X asictype:0x%X na:%d nasic:%d match#:%d\n",
                       bus, devfn, index, number, atiConfig.asicCount, index);
            if (++AdapterTable.count == kMaxAdapters) break;
        }
    }
    for (int i = 0; i < AdapterTable.count; ++i) {
        const Adapter& a = AdapterTable.entries[i];
        tracePrint("bus:0x%X dev:0x%X asictype:0x%X na:%d nasic:%d match#:%d\n", a.bus, a.devfn,
                   a.asicIndex, AdapterTable.count, atiConfig.asicCount, i);
    }
    return AdapterTable.count;
}
