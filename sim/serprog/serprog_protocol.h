// The serial flasher protocol (serprog), interface version 1. A command is one
// byte and its parameters; multi-byte values are little-endian, addresses and
// lengths 24 bits. Every command is answered: ACK and its return bytes, or
// NAK alone (SYNCNOP answers NAK then ACK, so a client can find the stream's
// framing again).
#pragma once
#include <cstdint>

namespace sim::serprog {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint16_t kInterfaceVersion = 1;

// The protocol's own names in the comments.
enum class Command : uint8_t {
    Nop = 0x00,               // NOP
    QueryInterface = 0x01,    // Q_IFACE
    QueryCommandMap = 0x02,   // Q_CMDMAP: 32 bytes, bit n of the map = command n
    QueryName = 0x03,         // Q_PGMNAME: 16 bytes, NUL padded
    QuerySerialBuffer = 0x04, // Q_SERBUF
    QueryBusTypes = 0x05,     // Q_BUSTYPE
    QueryChipSize = 0x06,     // Q_CHIPSIZE: address lines (parallel)
    QueryOpBuffer = 0x07,     // Q_OPBUF
    QueryWriteNMax = 0x08,    // Q_WRNMAXLEN
    ReadByte = 0x09,          // R_BYTE
    ReadN = 0x0A,             // R_NBYTES
    OpInit = 0x0B,            // O_INIT: empty the operation buffer
    OpWriteByte = 0x0C,       // O_WRITEB (queued, 5 buffer bytes)
    OpWriteN = 0x0D,          // O_WRITEN (queued, 7 + n buffer bytes)
    OpDelay = 0x0E,           // O_DELAY (queued, 5 buffer bytes)
    OpExecute = 0x0F,         // O_EXEC: run the buffer, then empty it
    SyncNop = 0x10,           // SYNCNOP
    QueryReadNMax = 0x11,     // Q_RDNMAXLEN
    SetBusType = 0x12,        // S_BUSTYPE
    SpiOperation = 0x13,      // O_SPIOP: immediate, CS# low for the whole frame
    SetSpiFrequency = 0x14,   // S_SPI_FREQ
    SetPinState = 0x15,       // S_PIN_STATE: pin drivers on (non-zero) or off
};

// Bus type flags of Q_BUSTYPE and S_BUSTYPE.
constexpr uint8_t kBusParallel = 0x01;
constexpr uint8_t kBusLpc = 0x02;
constexpr uint8_t kBusFwh = 0x04;
constexpr uint8_t kBusSpi = 0x08;

}  // namespace sim::serprog
