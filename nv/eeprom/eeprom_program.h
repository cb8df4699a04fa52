// Erasing and programming the NVIDIA board's EEPROM with the loaded image.
// The procedure is chosen by the EEPROM type of the identification.
#pragma once
#include <cstdint>
#include <cstdio>

// How a type is erased and written.
enum class NvProcedure : uint8_t {
    None,           // not supported: nothing is written
    ParallelPage,   // 128-byte pages, the part erases each page itself
    ParallelPageAfterErase,  // 128-byte pages after a chip erase (W29C011A)
    ParallelByte,   // JEDEC byte program after a chip erase
    SerialAutoIncrement,     // SST 25VF512: AAI after status clear and chip erase 60h
    Serial45,       // SST 45LF010: its own erase and byte program frames
    SerialPageC7,   // page program after chip erase C7h
    SerialPage62,   // page program after chip erase 62h
};

NvProcedure procedureOf(uint8_t type);

// The serial procedures drive the part over the chip's bit-banged lines,
// which only a board with the serial ROM strap wires to it; the others write
// it through the ROM window, which such a board turns into serial frames.
bool isSerialProcedure(NvProcedure procedure);

constexpr uint32_t kNvPageSize = 128;

// The parallel primitives, with the PROM pins enabled.
bool programByte(uint32_t offset, uint8_t value);
bool programPage128(const uint8_t* data, uint32_t offset);

// Programs data bytes 0..length-1 at ROM offsets 0 up; the number of bytes
// counted as written (0 when nothing was or the pins failed).
uint32_t programEeprom(uint8_t type, const uint8_t* data, uint32_t length);

// Whether the procedure can write an image of this length at all: a page
// part that needs its chip erase must not be erased for an image it would
// then refuse. Prints the refusal.
bool procedureTakesLength(uint8_t type, uint32_t length);
