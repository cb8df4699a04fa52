// "-c": the checksum of the first adapter's ROM as a 64 KB image whose
// unused part is filled with FFh.
#include <cstdio>
#include <memory>
#include <new>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/adapter/rom_type.h"
#include "image/bios_image.h"
#include "ati/image/card_rom.h"
#include "ati/commands/read_commands.h"

void checksumCommand() {
    RegisterAperture regs;
    RomWindow window;
    const Adapter* first = setUpFirstAdapterForReading(regs, window);
    if (first == nullptr) return;
    const Adapter& card = *first;
    AsicDef& asic = definitionOf(card);
    // The copy holds the declared length, and at least the length byte itself.
    uint32_t declared = uint32_t(readWindow(window, 2)) * 512;
    uint32_t length = declared < 3 ? 3 : declared;
    std::unique_ptr<uint8_t[]> rom(new (std::nothrow) uint8_t[length]);
    if (!rom) {
        SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
        std::printf("Memory allocation error\n");
        return;
    }
    copyRomWindow(window, rom.get(), length, isParallelRomType(romTypeOf(regs)));
    uint16_t sum = fillChecksum(rom.get(), length);
    SetupAccess(card.bus, card.devfn, asic, regs, window, kSetupRelease);
    std::printf("\nROM Check Sum (fill unused with ffh) = %04X\n", sum);
}
