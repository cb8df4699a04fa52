#include "ati/image/card_rom.h"

#include "hw/platform.h"

AsicDef& definitionOf(const Adapter& adapter) {
    static AsicDef none;
    if (adapter.asicIndex >= atiConfig.asicCount) {
        none = AsicDef{};
        none.detectReg = 0xFFFF;
        return none;
    }
    return atiConfig.asics[adapter.asicIndex];
}

unsigned romTypeOf(Linear regs) { return (readReg(regs, 0xE4) >> 20) & 0x0F; }

void copyRomWindow(Linear window, uint8_t* destination, uint32_t length, bool parallel) {
    if (parallel) {
        platform::readBlock(window, destination, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) destination[i] = readWindow(window, i);
}
