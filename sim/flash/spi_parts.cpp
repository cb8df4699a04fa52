// The serial parts. Times are datasheet typicals where known; "chosen" marks
// a value that stands in for a fact we do not have, kept below the program's
// waits (an erase under 2 s, a page program of a few ms).
#include "sim/flash/part_tables.h"

namespace sim {
namespace {


// Instruction sets, shared by the parts of one line.
constexpr SpiCommand kAt25fCommands[] = {
    {0x06, SpiOp::WriteEnable}, {0x04, SpiOp::WriteDisable}, {0x05, SpiOp::ReadStatus},
    {0x01, SpiOp::WriteStatus}, {0x03, SpiOp::Read},         {0x02, SpiOp::PageProgram},
    {0x52, SpiOp::SectorErase}, {0x62, SpiOp::ChipErase},
};
constexpr SpiCommand kM25pCommands[] = {
    {0x06, SpiOp::WriteEnable}, {0x04, SpiOp::WriteDisable}, {0x05, SpiOp::ReadStatus},
    {0x01, SpiOp::WriteStatus}, {0x03, SpiOp::Read},         {0x0B, SpiOp::FastRead},
    {0x02, SpiOp::PageProgram}, {0xD8, SpiOp::SectorErase},  {0xC7, SpiOp::ChipErase},
};
constexpr SpiCommand kSst25vfCommands[] = {
    {0x06, SpiOp::WriteEnable},   {0x04, SpiOp::WriteDisable},
    {0x05, SpiOp::ReadStatus},    {0x50, SpiOp::EnableWriteStatus},
    {0x01, SpiOp::WriteStatus},   {0x03, SpiOp::Read},
    {0x02, SpiOp::PageProgram},   {0xAF, SpiOp::AutoIncrement},
    {0x20, SpiOp::SectorErase},   {0x52, SpiOp::BlockErase},
    {0x60, SpiOp::ChipErase},
};
// Unverified: the frames a known flashing procedure sends to this part, and
// READ with FFh; 03h is taken as READ too, since the graphics chips read
// their ROM window with it.
constexpr SpiCommand kSst45lfCommands[] = {
    {0x06, SpiOp::WriteEnable},        {0x60, SpiOp::ConfirmedChipErase},
    {0x10, SpiOp::TrailedByteProgram}, {0x9F, SpiOp::ReadyStream},
    {0xFF, SpiOp::Read},               {0x03, SpiOp::Read},
};
constexpr SpiCommand kPm25lvCommands[] = {
    {0x06, SpiOp::WriteEnable}, {0x04, SpiOp::WriteDisable}, {0x05, SpiOp::ReadStatus},
    {0x01, SpiOp::WriteStatus}, {0x03, SpiOp::Read},         {0x0B, SpiOp::FastRead},
    {0x02, SpiOp::PageProgram}, {0xD7, SpiOp::SectorErase},  {0xD8, SpiOp::BlockErase},
    {0xC7, SpiOp::ChipErase},
};

// ID answers. AT25F: 15h (bit 3 of the opcode is don't-care, so 1Dh too).
constexpr SpiIdAnswer kAt25fId15{.opcode = 0x15, .form = IdForm::Once,
                                 .bytes = {IdByte::Maker, IdByte::Device}, .count = 2};
constexpr SpiIdAnswer kAt25fId1D{.opcode = 0x1D, .form = IdForm::Once,
                                 .bytes = {IdByte::Maker, IdByte::Device}, .count = 2};
// M25P: RES (ABh + 3 dummy bytes) gives the one-byte signature, repeated.
constexpr SpiIdAnswer kSignature{.opcode = 0xAB, .addressBytes = 3, .form = IdForm::Repeat,
                                 .bytes = {IdByte::Device}, .count = 1};
// SST: 90h and ABh + address alternate maker and device.
constexpr SpiIdAnswer kSstId90{.opcode = 0x90, .addressBytes = 3, .form = IdForm::Alternate};
constexpr SpiIdAnswer kSstIdAB{.opcode = 0xAB, .addressBytes = 3, .form = IdForm::Alternate};
// PMC: ABh gives maker, device, then the continuation code.
constexpr SpiIdAnswer kPmcId{.opcode = 0xAB, .addressBytes = 3, .form = IdForm::Once,
                             .bytes = {IdByte::Maker, IdByte::Device, IdByte::Continuation},
                             .count = 3};

constexpr SpiPart kSpiParts[] = {
    // The original AT25F512 answers 1F,60 as the AT25F1024 does (it looks like
    // a relabelled one), page 256. 75 us a byte; sector 1 s (AT25F512A data);
    // chip erase 1.5 s and WRSR 5 ms chosen.
    {.name = "AT25F512", .maker = 0x1F, .device = 0x60, .size = 64 * KiB, .pageSize = 256,
     .commands = kAt25fCommands, .ids = {kAt25fId15, kAt25fId1D}, .bpMask = 0x0C,
     .statusWritable = 0x8C, .sectorSize = 32 * KiB, .programUsPerByte = 75,
     .sectorEraseMs = 1000, .chipEraseMs = 1500, .writeStatusUs = 5000,
     .sameIdAs = "AT25F1024"},
    // BP0 only; 128-byte page.
    {.name = "AT25F512A", .maker = 0x1F, .device = 0x65, .size = 64 * KiB, .pageSize = 128,
     .commands = kAt25fCommands, .ids = {kAt25fId15, kAt25fId1D}, .bpMask = 0x04,
     .statusWritable = 0x84, .sectorSize = 32 * KiB, .programUsPerByte = 75,
     .sectorEraseMs = 1000, .chipEraseMs = 1500, .writeStatusUs = 5000},
    {.name = "AT25F1024", .maker = 0x1F, .device = 0x60, .size = 128 * KiB, .pageSize = 256,
     .commands = kAt25fCommands, .ids = {kAt25fId15, kAt25fId1D}, .bpMask = 0x0C,
     .statusWritable = 0x8C, .sectorSize = 32 * KiB, .programUsPerByte = 75,
     .sectorEraseMs = 1000, .chipEraseMs = 1800, .writeStatusUs = 5000,
     .sameIdAs = "AT25F512"},
    // No RDID on the non-A part. PP 3 ms, SE 1 s (clone data); bulk erase
    // 2 s typical there: 1.5 s chosen. WRSR 5 ms (tW of the -A).
    {.name = "M25P05", .maker = 0x20, .device = 0x05, .size = 64 * KiB, .pageSize = 128,
     .commands = kM25pCommands, .ids = {kSignature}, .bpMask = 0x0C, .statusWritable = 0x8C,
     .sectorSize = 32 * KiB, .programUs = 3000, .sectorEraseMs = 1000, .chipEraseMs = 1500,
     .writeStatusUs = 5000},
    {.name = "M25P10", .maker = 0x20, .device = 0x10, .size = 128 * KiB, .pageSize = 128,
     .commands = kM25pCommands, .ids = {kSignature}, .bpMask = 0x0C, .statusWritable = 0x8C,
     .sectorSize = 32 * KiB, .programUs = 3000, .sectorEraseMs = 1000, .chipEraseMs = 1800,
     .writeStatusUs = 5000},
    // An M25P05 clone (TENX). Its ID is unknown: a RES signature of 01h
    // chosen (maker 5Eh is the TENX code, shown by no answer). PP 3 ms,
    // SE 1 s; bulk erase 2 s typical: 1.5 s chosen.
    {.name = "ICE25P05", .maker = 0x5E, .device = 0x01, .size = 64 * KiB, .pageSize = 128,
     .commands = kM25pCommands, .ids = {kSignature}, .bpMask = 0x0C, .statusWritable = 0x8C,
     .sectorSize = 32 * KiB, .programUs = 3000, .sectorEraseMs = 1000, .chipEraseMs = 1500,
     .writeStatusUs = 5000},
    // Byte program only (02h, one byte a WREN) and AAI; powers up with BP1=BP0=1.
    // Bit 7 is BPL. WRSR takes no busy time.
    {.name = "SST25VF512", .maker = 0xBF, .device = 0x48, .size = 64 * KiB, .pageSize = 1,
     .commands = kSst25vfCommands, .ids = {kSstId90, kSstIdAB}, .bpMask = 0x0C,
     .statusWritable = 0x8C, .protectedByDefault = true, .sectorSize = 4 * KiB,
     .blockSize = 32 * KiB, .programUs = 14, .sectorEraseMs = 18, .blockEraseMs = 18,
     .chipEraseMs = 70},
    // Unverified model (see kSst45lfCommands). No status register is known.
    // Byte 14 us; the datasheet's chip erase is 70 ms typical, but the known
    // procedure's ready poll gives up after some 30 ms, so 20 ms chosen.
    {.name = "SST45LF010", .maker = 0xBF, .device = 0x42, .size = 128 * KiB, .pageSize = 1,
     .commands = kSst45lfCommands,
     .ids = {{.opcode = 0x90, .addressBytes = 3, .form = IdForm::Alternate, .oneBitLate = true}},
     .programUs = 14, .chipEraseMs = 20},
    // No timing found ("tens of ms erase, about a ms a page"): PP 1.5 ms,
    // sector 40 ms, block 60 ms, chip 80 ms and WRSR 5 ms chosen.
    {.name = "Pm25LV512", .maker = 0x9D, .device = 0x7B, .size = 64 * KiB, .pageSize = 256,
     .commands = kPm25lvCommands, .ids = {kPmcId}, .bpMask = 0x0C, .statusWritable = 0x8C,
     .sectorSize = 4 * KiB, .blockSize = 32 * KiB, .programUs = 1500, .sectorEraseMs = 40,
     .blockEraseMs = 60, .chipEraseMs = 80, .writeStatusUs = 5000},
    {.name = "Pm25LV010", .maker = 0x9D, .device = 0x7C, .size = 128 * KiB, .pageSize = 256,
     .commands = kPm25lvCommands, .ids = {kPmcId}, .bpMask = 0x0C, .statusWritable = 0x8C,
     .sectorSize = 4 * KiB, .blockSize = 32 * KiB, .programUs = 1500, .sectorEraseMs = 40,
     .blockEraseMs = 60, .chipEraseMs = 80, .writeStatusUs = 5000},
};

}  // namespace

std::span<const SpiPart> spiParts() { return kSpiParts; }

}  // namespace sim
