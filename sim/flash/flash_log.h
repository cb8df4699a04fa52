// What a flash part did with the accesses it saw, for tests to read: every
// command it recognised, every program and erase it carried out, and every
// misuse it ignored (as the real part would, silently).
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

enum class FlashAction : uint8_t {
    IdEntry,            // parallel ID mode entered
    IdExit,             // back to reading the array
    ReadId,             // an SPI ID command answered
    Program,            // byte program, SPI page program, auto-increment byte
    PageWrite,          // page-write EEPROM write cycle (address = page, length = bytes loaded)
    ChipErase,
    SectorErase,
    BlockErase,
    ProtectionOn,       // software data protection enabled
    ProtectionOff,      // software data protection disabled
    WriteEnable,        // SPI WREN
    WriteDisable,       // SPI WRDI
    EnableWriteStatus,  // SPI EWSR
    WriteStatus,        // SPI WRSR (length = the new status value)
    PlainWrite,         // a parallel write that is no command cycle
    UnknownCommand,     // an SPI opcode the part does not implement
};

enum class FlashOutcome : uint8_t {
    Done,
    IgnoredBusy,            // arrived while the part was busy
    IgnoredNotWriteEnabled, // SPI: WEL clear (or no EWSR before WRSR)
    IgnoredProtected,       // block protection or software data protection
    IgnoredByFault,         // the ignore_writes fault
    IgnoredInMode,          // ID mode or auto-increment mode does not take it
    IgnoredOtherPage,       // page-write EEPROM: a byte for another page ended the load
    IgnoredBadFrame,        // SPI: CS# rose at a wrong byte count or inside a byte
    Ignored,                // a plain write a JEDEC part drops, an unknown opcode
};

struct FlashEvent {
    uint64_t timeNs;
    FlashAction action;
    FlashOutcome outcome;
    uint32_t address;
    uint32_t length;
};

using FlashLog = std::vector<FlashEvent>;

}  // namespace sim
