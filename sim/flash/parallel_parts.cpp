// The parallel parts: JEDEC flash and page-write EEPROM. Times are datasheet
// typicals where known; a value marked "chosen" stands in for a fact we do not
// have, kept below the waits a correct flashing program uses (a fixed 10 s
// after a chip erase, about 30 ms of polling for a byte, 195 ms for a page).
#include "sim/flash/part_tables.h"

namespace sim {
namespace {


constexpr JedecPart kJedecParts[] = {
    {.name = "SST39VF512", .maker = 0xBF, .device = 0xD4, .size = 64 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 14,
     .chipEraseMs = 70, .sectors = {{{16, 4 * KiB}}}, .sectorEraseMs = 18,
     .blocks = {{{1, 64 * KiB}}}, .blockEraseMs = 18},
    {.name = "SST39VF010", .maker = 0xBF, .device = 0xD5, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 14,
     .chipEraseMs = 70, .sectors = {{{32, 4 * KiB}}}, .sectorEraseMs = 18,
     .blocks = {{{2, 64 * KiB}}}, .blockEraseMs = 18},
    // The SST39SF010A: sector and chip erase only.
    {.name = "SST39SF010", .maker = 0xBF, .device = 0xB5, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 14,
     .chipEraseMs = 70, .sectors = {{{32, 4 * KiB}}}, .sectorEraseMs = 18},
    // AT49F: chip erase only. The datasheets give about 10 s for a chip erase,
    // the length of the fixed wait after it: 4 s chosen so the wait covers it.
    {.name = "AT49F512", .maker = 0x1F, .device = 0x03, .size = 64 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 30,
     .chipEraseMs = 4000},
    // Bottom boot block (its lockout is not modelled); byte time as AT49F512.
    {.name = "AT49F001", .maker = 0x1F, .device = 0x05, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 30,
     .chipEraseMs = 4000},
    // Top boot block version of AT49F001.
    {.name = "AT49F001T", .maker = 0x1F, .device = 0x04, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 30,
     .chipEraseMs = 4000},
    {.name = "AT49F010", .maker = 0x1F, .device = 0x17, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 30,
     .chipEraseMs = 4000},
    // AMD command set: 555h/2AAh on A10..A0. Chip erase "seconds": 4 s chosen.
    {.name = "Am29LV010", .maker = 0x01, .device = 0x6E, .size = 128 * KiB,
     .unlock = UnlockDecode::A10, .singleCycleExit = true, .byteProgramUs = 9,
     .chipEraseMs = 4000, .sectors = {{{8, 16 * KiB}}}, .sectorEraseMs = 700},
    // Bottom boot: 8K, 4K, 4K, then 7 x 16K.
    {.name = "Am29LV001BB", .maker = 0x01, .device = 0x6D, .size = 128 * KiB,
     .unlock = UnlockDecode::A10, .singleCycleExit = true, .byteProgramUs = 9,
     .chipEraseMs = 4000,
     .sectors = {{{1, 8 * KiB}, {2, 4 * KiB}, {7, 16 * KiB}}}, .sectorEraseMs = 700},
    // Top boot: 7 x 16K, then 4K, 4K, 8K.
    {.name = "Am29LV001BT", .maker = 0x01, .device = 0xED, .size = 128 * KiB,
     .unlock = UnlockDecode::A10, .singleCycleExit = true, .byteProgramUs = 9,
     .chipEraseMs = 4000,
     .sectors = {{{7, 16 * KiB}, {2, 4 * KiB}, {1, 8 * KiB}}}, .sectorEraseMs = 700},
    // 32 x 4K blocks erased with 50h. No timing found: SST39-like values chosen;
    // 5555h/2AAAh decode and the single F0h exit assumed as for SST39.
    {.name = "W39L010", .maker = 0xDA, .device = 0x31, .size = 128 * KiB,
     .unlock = UnlockDecode::A14, .singleCycleExit = true, .byteProgramUs = 14,
     .chipEraseMs = 70, .blocks = {{{32, 4 * KiB}}}, .blockEraseMs = 18},
    // 4K sectors (30h), 64K blocks (50h), 555h/2AAh decode. Erase at most
    // 100 ms is all we know: 40 ms sector/block and 60 ms chip chosen, byte
    // time 20 us chosen.
    {.name = "Pm39LV010", .maker = 0x9D, .device = 0x1C, .size = 128 * KiB,
     .unlock = UnlockDecode::A10, .singleCycleExit = true, .byteProgramUs = 20,
     .chipEraseMs = 60, .sectors = {{{32, 4 * KiB}}}, .sectorEraseMs = 40,
     .blocks = {{{2, 64 * KiB}}}, .blockEraseMs = 40},
    // AMIC A290011T (top boot): 32K x 3, 16K, 4K x 2, 8K. Only time-outs are
    // known for erases (chip 64 s, sector 8 s): 3 s chip and 1 s sector chosen.
    {.name = "A290011", .maker = 0x37, .device = 0xA1, .size = 128 * KiB,
     .unlock = UnlockDecode::A10, .singleCycleExit = true, .byteProgramUs = 35,
     .chipEraseMs = 3000,
     .sectors = {{{3, 32 * KiB}, {1, 16 * KiB}, {2, 4 * KiB}, {1, 8 * KiB}}},
     .sectorEraseMs = 1000},
};

// Page-write EEPROM: 128-byte pages, 150 us byte-load window (SST gives
// 100 us between bytes and 200 us to close, Atmel 150 us for both).
constexpr PageEepromPart kPageEepromParts[] = {
    // Device 5Dh is also AT29C512; only the maker code tells them apart.
    {.name = "SST29EE512", .maker = 0xBF, .device = 0x5D, .size = 64 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 20},
    // Device 3Dh is also AT29LV512, as above.
    {.name = "SST29LE512", .maker = 0xBF, .device = 0x3D, .size = 64 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 20},
    {.name = "SST29EE010", .maker = 0xBF, .device = 0x07, .size = 128 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 20},
    {.name = "SST29LE010", .maker = 0xBF, .device = 0x08, .size = 128 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 20},
    // Write cycle at most 10 ms: 5 ms typical chosen.
    {.name = "AT29C512", .maker = 0x1F, .device = 0x5D, .size = 64 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 20},
    // Write cycle at most 20 ms: 10 ms typical chosen.
    {.name = "AT29LV512", .maker = 0x1F, .device = 0x3D, .size = 64 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 10, .chipEraseMs = 20},
    // Takes the six-cycle ID entry of its datasheet and AA/55/90 as newer
    // steppings do. Write cycle at most 10 ms: 5 ms chosen; chip erase at
    // most 50 ms, taken as is.
    {.name = "W29C011A", .maker = 0xDA, .device = 0xC1, .size = 128 * KiB, .pageSize = 128,
     .byteLoadUs = 150, .pageWriteMs = 5, .chipEraseMs = 50, .sixCycleIdEntry = true},
};

}  // namespace

std::span<const JedecPart> jedecParts() { return kJedecParts; }
std::span<const PageEepromPart> pageEepromParts() { return kPageEepromParts; }

}  // namespace sim
