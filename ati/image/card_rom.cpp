#include "ati/adapter/setup_access.h"
#include <cstdio>
#include "ati/image/card_rom.h"

#include "hw/platform.h"

AsicDef& definitionOf(const Adapter& adapter) {
    static AsicDef none;
    if (adapter.asicIndex >= atiConfig.asicCount) {
        // Callers get a writable reference to this shared object, so it is emptied again on each
        // such call.
        none = AsicDef{};
        none.detectReg = 0xFFFF;
        return none;
    }
    return atiConfig.asics[adapter.asicIndex];
}

unsigned romTypeOf(RegisterAperture regs) { return (readReg(regs, 0xE4) >> 20) & 0x0F; }

void copyRomWindow(RomWindow window, uint8_t* destination, uint32_t length, bool parallel) {
    if (parallel) {
        platform::readBlock(window, destination, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) destination[i] = readWindow(window, i);
}

const Adapter* setUpFirstAdapterForReading(RegisterAperture& regs, RomWindow& window) {
    if (scanAdapters() == 0) {
        std::printf("Adapter %d not found.\n", 0);
        return nullptr;
    }
    const Adapter& card = AdapterTable.entries[0];
    if (const char* message = SetupAccess(card.bus, card.devfn, definitionOf(card), regs, window, kSetupRead)) {
        std::printf("%s.\n", message);
        return nullptr;
    }
    return &card;
}
