/*
 * Models a parallel flash part behind its bus reads and writes. write passes each cycle to the
 * command matcher, then runs a completed command through execute or treats cycles outside any
 * command as plain writes. Programs and erases change array_ at once and start busy_; until that
 * ends, reads give status bits and writes are ignored. ID mode replaces array data with the maker
 * and device bytes until an exit command.
 */
#include "sim/devices/flash/jedec_flash.h"

namespace sim {
namespace {

using namespace seq;

std::vector<CommandSequence> commandTable(const JedecPart& part) {
    std::vector<CommandSequence> table = {
        {ParallelCommand::IdEntry, {unlockAA, unlock55, at5555(0x90)}},
        {ParallelCommand::IdExit, {unlockAA, unlock55, at5555(0xF0)}},
        {ParallelCommand::ByteProgram, {unlockAA, unlock55, at5555(0xA0), anyCycle}},
        {ParallelCommand::ChipErase,
         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, at5555(0x10)}},
    };
    // One F0h at any address also leaves ID mode. If it breaks a started sequence, the matcher
    // tries it again as a first cycle, so it still works there.
    if (part.singleCycleExit)
        table.push_back({ParallelCommand::IdExit, {anywhere(0xF0)}});
    // A part without sectors gets no such entry, so its 30h cycle breaks the sequence and the
    // cycles end as plain writes.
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
    : part_(part),
      clock_(clock),
      setup_(setup),
      name_(part.name),
      array_(part.size, setup.faults.stuck),
      commands_(commandTable(part), unlockMask(part.unlock)) {
    // With this fault the part is busy from the start, so reads give only status and no command is
    // taken.
    if (setup_.faults.busy)
        busy_.startForever();
}

void JedecFlash::note(FlashAction action, FlashOutcome outcome, uint32_t address, uint32_t length) {
    if (keepLog_)
        log_.push_back({clock_.nowNs(), action, outcome, address, length});
}

uint8_t JedecFlash::read(uint32_t chipAddress) {
    if (busy_.busy(clock_.nowNs())) {
        // Bit 6 flips on each read while busy, which is how software sees an operation under way:
        // with bit 7 clear, reads alternate between 40h and 00h.
        dq6_ = !dq6_;
        return busyDq7_ | (dq6_ ? 0x40 : 0x00);
    }
    if (idMode_) {
        uint8_t maker = setup_.hasIdOverride ? setup_.idMaker : part_.maker;
        uint8_t device = setup_.hasIdOverride ? setup_.idDevice : part_.device;
        return (chipAddress & 1) ? device : maker;
    }
    return array_.at(chipAddress);
}

void JedecFlash::write(uint32_t chipAddress, uint8_t value) {
    // Addresses wrap to the part's size before matching and logging.
    BusCycle cycle{chipAddress & array_.mask(), value};
    if (busy_.busy(clock_.nowNs())) {
        // A write while busy also discards the held cycles, so a sequence must start again from
        // its first unlock.
        commands_.reset();
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredBusy, cycle.address);
    } else {
        CommandMatcher::Result result = commands_.feed(cycle);
        // Cycles of a broken sequence come first to keep bus order. If a fault lets one program,
        // the part turns busy and the cycles after it are ignored.
        for (BusCycle dropped : result.dropped)
            plainWrite(dropped);
        if (result.step == CommandMatcher::Step::Complete)
            execute(result.command, cycle);
        else if (result.step == CommandMatcher::Step::Plain)
            plainWrite(cycle);
    }
    if (setup_.onBusWrite)
        setup_.onBusWrite();
}

void JedecFlash::execute(ParallelCommand command, BusCycle last) {
    // The matcher still recognises every command in ID mode; they are refused here, so the array
    // cannot change until the exit.
    if (idMode_ && command != ParallelCommand::IdExit && command != ParallelCommand::IdEntry) {
        // In ID mode the part answers only the exit (and a repeated entry).
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredInMode, last.address);
        return;
    }
    switch (command) {
    case ParallelCommand::IdEntry:
        idMode_ = true;
        note(FlashAction::IdEntry, FlashOutcome::Done, last.address);
        break;
    case ParallelCommand::IdExit:
        idMode_ = false;
        note(FlashAction::IdExit, FlashOutcome::Done, last.address);
        break;
    case ParallelCommand::ByteProgram:
        programByte(last.address, last.data);
        break;
    case ParallelCommand::ChipErase:
        erase(FlashAction::ChipErase, 0, array_.size(), part_.chipEraseMs);
        break;
    case ParallelCommand::SectorErase:
        eraseUnit(FlashAction::SectorErase, part_.sectors, last.address, part_.sectorEraseMs);
        break;
    case ParallelCommand::BlockErase:
        eraseUnit(FlashAction::BlockErase, part_.blocks, last.address, part_.blockEraseMs);
        break;
    case ParallelCommand::ProtectedLoad:
    case ParallelCommand::ProtectionOff:
        break;  // page-write EEPROM commands, not in this family's table
    }
}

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
    // The new contents are in place at once, but reads show status until the busy time is over.
    array_.program(address, value);
    // While busy, bit 7 reads as the complement of the data: programming 41h shows 1, programming
    // 80h shows 0.
    busyDq7_ = static_cast<uint8_t>(~value & 0x80);
    busy_.start(clock_.nowNs(), part_.byteProgramUs * kUs);
    note(FlashAction::Program, FlashOutcome::Done, address);
}

void JedecFlash::erase(FlashAction action, uint32_t begin, uint32_t length, uint32_t ms) {
    if (setup_.faults.ignoreWrites) {
        note(action, FlashOutcome::IgnoredByFault, begin, length);
        return;
    }
    array_.erase(begin, length);
    // Erased bytes have bit 7 set, so its complement during an erase is 0.
    busyDq7_ = 0;
    // The array is erased even with this fault; the part just never reports the end.
    if (setup_.faults.eraseHangs)
        busy_.startForever();
    else
        busy_.start(clock_.nowNs(), ms * kMs);
    note(action, FlashOutcome::Done, begin, length);
}

void JedecFlash::eraseUnit(FlashAction action, const EraseLayout& layout, uint32_t address,
                           uint32_t ms) {
    uint32_t begin = 0;
    for (const EraseRegion& region : layout) {
        // begin runs on across regions, so units of different sizes lie end to end. With
        // 1000h-byte units, address 1234h falls in the second, and 1000h to 1FFFh is erased. An
        // address beyond the last unit matches nothing.
        for (uint32_t i = 0; i < region.count; ++i, begin += region.size) {
            if (address >= begin && address < begin + region.size) {
                erase(action, begin, region.size, ms);
                return;
            }
        }
    }
}

}  // namespace sim
