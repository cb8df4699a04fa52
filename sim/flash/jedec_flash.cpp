/*
 * Turns bus writes into programs and erases of a byte-programmed flash. Each write made while the
 * part is idle goes through the command matcher: a completed sequence is executed, and a cycle
 * that belongs to none is handled as a plain write. A program changes the array at once and then
 * starts the busy time; writes that arrive during it are only logged. Status reads, ID mode and
 * the range erase come from the base class.
 */
#include "sim/flash/jedec_flash.h"

namespace sim {
namespace {

using namespace seq;

// A zero count in the first region means the part lacks that erase, so its sequence is left out:
// AT49F512 gets neither sector nor block erase.
std::vector<CommandSequence> commandTable(const JedecPart& part) {
    std::vector<CommandSequence> table = {
        {ParallelCommand::IdEntry, {unlockAA, unlock55, at5555(0x90)}},
        {ParallelCommand::IdExit, {unlockAA, unlock55, at5555(0xF0)}},
        {ParallelCommand::ByteProgram, {unlockAA, unlock55, at5555(0xA0), anyCycle}},
        {ParallelCommand::ChipErase,
         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, at5555(0x10)}},
    };
    if (part.singleCycleExit)
        table.push_back({ParallelCommand::IdExit, {anywhere(0xF0)}});
    if (part.sectors[0].count)
        table.push_back({ParallelCommand::SectorErase,
                         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, anywhere(0x30)}});
    if (part.blocks[0].count)
        table.push_back({ParallelCommand::BlockErase,
                         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, anywhere(0x50)}});
    return table;
}

}  // namespace

JedecFlash::JedecFlash(const JedecPart& part, VirtualClock& clock, const FlashSetup& setup)
    : JedecCommandPart(part.name, part.maker, part.device, part.size, clock, setup, commandTable(part),
                       unlockMask(part.unlock)),
      part_(part) {}

void JedecFlash::write(uint32_t chipAddress, uint8_t value) {
    BusCycle cycle{chipAddress & array_.mask(), value};
    if (busy_.busy(clock_.nowNs())) {
        // Cycles sent while busy must not leave half a sequence for later writes to complete.
        commands_.reset();
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredBusy, cycle.address);
    } else {
        CommandMatcher::Result result = commands_.feed(cycle);
        // The cycles given back came before this one, so they are handled first.
        for (BusCycle dropped : result.dropped)
            plainWrite(dropped);
        if (result.step == CommandMatcher::Step::Complete)
            execute(result.command, cycle);
        else if (result.step == CommandMatcher::Step::Plain)
            plainWrite(cycle);
    }
    // Runs for ignored writes too, after their effect.
    if (setup_.onBusWrite)
        setup_.onBusWrite();
}

void JedecFlash::execute(ParallelCommand command, BusCycle last) {
    if (idCommand(command, last))
        return;
    switch (command) {
    case ParallelCommand::ByteProgram:
        programByte(last.address, last.data);
        break;
    case ParallelCommand::ChipErase:
        eraseRange(FlashAction::ChipErase, 0, array_.size(), part_.chipEraseMs);
        break;
    case ParallelCommand::SectorErase:
        eraseUnit(FlashAction::SectorErase, part_.sectors, last.address, part_.sectorEraseMs);
        break;
    case ParallelCommand::BlockErase:
        eraseUnit(FlashAction::BlockErase, part_.blocks, last.address, part_.blockEraseMs);
        break;
    case ParallelCommand::IdEntry:
    case ParallelCommand::IdExit:
    case ParallelCommand::ProtectedLoad:
    case ParallelCommand::ProtectionOff:
        break;  // ID commands taken above; page-write EEPROM commands, not in this family's table
    }
}

// Busy is tested again here because, with the unprotectedWrites fault, one dropped cycle can start
// a program that the next one then runs into.
void JedecFlash::plainWrite(BusCycle cycle) {
    // A healthy part drops it; a part with broken write protection programs it.
    if (busy_.busy(clock_.nowNs()))
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredBusy, cycle.address);
    else if (setup_.faults.unprotectedWrites && !idMode_)
        programByte(cycle.address, cycle.data);
    else
        note(FlashAction::PlainWrite, FlashOutcome::Ignored, cycle.address);
}

void JedecFlash::programByte(uint32_t address, uint8_t value) {
    if (setup_.faults.ignoreWrites) {
        note(FlashAction::Program, FlashOutcome::IgnoredByFault, address);
        return;
    }
    array_.program(address, value);
    // DQ7 is the inverted top bit: writing 35h shows 80h, writing 80h shows 00h.
    startBusy(clock_.nowNs(), part_.byteProgramUs * kUs, static_cast<uint8_t>(~value & 0x80));
    note(FlashAction::Program, FlashOutcome::Done, address);
}

// Walks the units upwards from address 0. On Am29LV001BB (8K, 4K, 4K, ...) address 2800h is past
// the first unit, so 1000h bytes from 2000h are erased. An address in no unit erases and logs
// nothing.
void JedecFlash::eraseUnit(FlashAction action, const EraseLayout& layout, uint32_t address,
                           uint32_t ms) {
    uint32_t begin = 0;
    for (const EraseRegion& region : layout) {
        for (uint32_t i = 0; i < region.count; ++i, begin += region.size) {
            if (address >= begin && address < begin + region.size) {
                eraseRange(action, begin, region.size, ms);
                return;
            }
        }
    }
}

}  // namespace sim
