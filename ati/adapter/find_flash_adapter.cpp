// The first adapter whose flash can be reached: its set-up for writing,
// presence test included, succeeds.
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/config/ati_config.h"

uint16_t findFlashAdapter() {
    for (uint16_t number = 0; number < AdapterTable.count; ++number) {
        const Adapter& adapter = AdapterTable.entries[number];
        // No definition of the kind its ROM needs: nothing to set it up with.
        if (adapter.asicIndex >= atiConfig.asicCount) continue;
        AsicDef& asic = atiConfig.asics[adapter.asicIndex];
        RegisterAperture regs;
    RomWindow window;
        if (SetupAccess(adapter.bus, adapter.devfn, asic, regs, window, kSetupWrite) != nullptr) continue;
        SetupAccess(adapter.bus, adapter.devfn, asic, regs, window, kSetupRelease);
        return number;
    }
    return 0xFFFF;
}
