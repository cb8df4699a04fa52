/*
 * Collects written bytes in a page buffer and stores the whole page when the load closes. No timer
 * callback closes it: reads, writes and access to the contents first call settle(), which closes
 * an expired load as of the moment its window ran out. The first cycle of a possible command may
 * also be page data, so it is loaded at once and the earlier load is restored if the command
 * completes. Closing a load starts the write cycle, during which further writes are only logged.
 */
#include "sim/flash/page_eeprom.h"

namespace sim {
namespace {

using namespace seq;

// The protected load matches on three cycles, without a data cycle: its bytes follow as ordinary
// writes into the load it opens.
std::vector<CommandSequence> commandTable(const PageEepromPart& part) {
    std::vector<CommandSequence> table = {
        {ParallelCommand::ProtectedLoad, {unlockAA, unlock55, at5555(0xA0)}},
        {ParallelCommand::IdEntry, {unlockAA, unlock55, at5555(0x90)}},
        {ParallelCommand::IdExit, {unlockAA, unlock55, at5555(0xF0)}},
        {ParallelCommand::ChipErase,
         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, at5555(0x10)}},
        {ParallelCommand::ProtectionOff,
         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, at5555(0x20)}},
    };
    if (part.sixCycleIdEntry)
        table.push_back({ParallelCommand::IdEntry,
                         {unlockAA, unlock55, at5555(0x80), unlockAA, unlock55, at5555(0x60)}});
    return table;
}

}  // namespace

PageEeprom::PageEeprom(const PageEepromPart& part, VirtualClock& clock, const FlashSetup& setup)
    : JedecCommandPart(part.name, part.maker, part.device, part.size, clock, setup, commandTable(part),
                       unlockMask(part.unlock)),
      part_(part),
      sdp_(setup.protectedAtPowerUp) {}

// A load still open is discarded, so its bytes never reach the array.
bool PageEeprom::powerUp() {
    powerUpCommandState();
    load_ = PageLoad{};
    beforeSequence_ = PageLoad{};
    firstCycleWasData_ = false;
    sdp_ = setup_.protectedAtPowerUp;
    return true;
}

// Settling first stores a load whose window has passed; bytes of one still open are not in the
// array yet.
std::vector<uint8_t>& PageEeprom::contents() {
    settle();
    return array_.bytes();
}

// Being const, this cannot settle, so it works out both ends of an expired load itself. With a
// last byte at 0, a 150 us window and a 5 ms write, it gives 150 us, then 5150 us, then kNever.
uint64_t PageEeprom::nextEventNs() const {
    uint64_t now = clock_.nowNs();
    if (load_.open) {
        uint64_t close = load_.lastNs + part_.byteLoadUs * kUs;
        if (close > now)
            return close;
        uint64_t end = close + part_.pageWriteMs * kMs;
        return end > now ? end : kNever;
    }
    return busy_.endNs(now);
}

void PageEeprom::settle() {
    uint64_t close = load_.lastNs + part_.byteLoadUs * kUs;
    // The expiry time is passed, not the present, so a late call does not prolong the write cycle.
    if (load_.open && clock_.nowNs() >= close)
        closeLoad(close);
}

// An open load takes data even with protection on, since the protected load command opens one for
// that purpose.
bool PageEeprom::takesData() const {
    return !idMode_ && (load_.open || !sdp_ || setup_.faults.unprotectedWrites);
}

uint8_t PageEeprom::read(uint32_t chipAddress) {
    settle();
    if (load_.open)
        closeLoad(clock_.nowNs());  // a read ends the load
    return readBus(chipAddress);
}

void PageEeprom::write(uint32_t chipAddress, uint8_t value) {
    settle();
    BusCycle cycle{chipAddress & array_.mask(), value};
    if (busy_.busy(clock_.nowNs())) {
        commands_.reset();
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredBusy, cycle.address);
    } else {
        CommandMatcher::Result result = commands_.feed(cycle);
        // When the first cycle was loaded as data there is nothing to report; otherwise the group
        // gets one log entry, at its first address.
        if (!result.dropped.empty() && !firstCycleWasData_)
            note(FlashAction::PlainWrite,
                 idMode_ ? FlashOutcome::IgnoredInMode : FlashOutcome::IgnoredProtected,
                 result.dropped.front().address);
        switch (result.step) {
        case CommandMatcher::Step::Started:
            // Taken as data if the part takes data now; undone if the
            // sequence completes.
            beforeSequence_ = load_;
            firstCycleWasData_ = takesData();
            if (firstCycleWasData_)
                loadByte(cycle);
            break;
        case CommandMatcher::Step::Continued:
            break;
        case CommandMatcher::Step::Complete:
            // Takes the command's first byte out again. On an idle unprotected part, AAh at 5555h
            // opens a load for page 5500h; restoring the copy leaves no load open.
            if (firstCycleWasData_)
                load_ = beforeSequence_;
            firstCycleWasData_ = false;
            execute(result.command, cycle);
            break;
        case CommandMatcher::Step::Plain:
            firstCycleWasData_ = false;
            plainWrite(cycle);
            break;
        }
    }
    if (setup_.onBusWrite)
        setup_.onBusWrite();
}

void PageEeprom::plainWrite(BusCycle cycle) {
    if (idMode_)
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredInMode, cycle.address);
    else if (!takesData())
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredProtected, cycle.address);
    else
        loadByte(cycle);
}

// The page stays unknown until the first byte, as a protected load opens before any data. The
// window already runs from here.
void PageEeprom::openLoad() {
    load_.open = true;
    load_.hasPage = false;
    load_.bytes.assign(part_.pageSize, 0xFF);
    load_.loaded.assign(part_.pageSize, false);
    load_.count = 0;
    load_.lastNs = clock_.nowNs();
    load_.lastValue = 0xFF;
}

void PageEeprom::loadByte(BusCycle cycle) {
    if (!load_.open)
        openLoad();
    // Needs a power-of-two page size: with 128 bytes, address 12345h gives page 12300h and offset
    // 45h.
    uint32_t page = cycle.address & ~(part_.pageSize - 1);
    if (!load_.hasPage) {
        load_.hasPage = true;
        load_.page = page;
    } else if (page != load_.page) {
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredOtherPage, cycle.address);
        closeLoad(clock_.nowNs());
        return;
    }
    uint32_t offset = cycle.address - page;
    load_.bytes[offset] = cycle.data;
    // A byte sent twice counts once, and the later value stays.
    if (!load_.loaded[offset])
        ++load_.count;
    load_.loaded[offset] = true;
    load_.lastNs = clock_.nowNs();
    load_.lastValue = cycle.data;
}

// Ends the load at atNs, which may lie in the past. With the ignoreWrites fault the load is
// dropped and no busy time starts.
void PageEeprom::closeLoad(uint64_t atNs) {
    load_.open = false;
    if (setup_.faults.ignoreWrites) {
        note(FlashAction::PageWrite, FlashOutcome::IgnoredByFault, load_.page, load_.count);
        return;
    }
    // A protected load that got no data leaves the array alone but still takes a write cycle.
    if (load_.hasPage) {
        // The write cycle erases the whole page and writes what was loaded.
        for (uint32_t i = 0; i < part_.pageSize; ++i)
            array_.store(load_.page + i, load_.bytes[i]);
    }
    startBusy(atNs, part_.pageWriteMs * kMs, static_cast<uint8_t>(~load_.lastValue & 0x80));
    noteAt(atNs, FlashAction::PageWrite, FlashOutcome::Done, load_.page, load_.count);
}

void PageEeprom::execute(ParallelCommand command, BusCycle last) {
    if (load_.open && command != ParallelCommand::ProtectedLoad) {
        // Any other command ends the load; the part is then busy and drops it.
        closeLoad(clock_.nowNs());
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredBusy, last.address);
        return;
    }
    if (idCommand(command, last))
        return;
    switch (command) {
    case ParallelCommand::ProtectedLoad:
        // Logged only when protection changes from off to on.
        if (!sdp_)
            note(FlashAction::ProtectionOn, FlashOutcome::Done, last.address);
        sdp_ = true;
        // Bytes already loaded are kept, and the window restarts at the command's last cycle.
        if (load_.open)
            load_.lastNs = clock_.nowNs();
        else
            openLoad();
        break;
    case ParallelCommand::ProtectionOff:
        sdp_ = false;
        note(FlashAction::ProtectionOff, FlashOutcome::Done, last.address);
        startBusy(clock_.nowNs(), part_.pageWriteMs * kMs, 0x00);
        break;
    case ParallelCommand::ChipErase:
        eraseRange(FlashAction::ChipErase, 0, array_.size(), part_.chipEraseMs);
        break;
    case ParallelCommand::IdEntry:
    case ParallelCommand::IdExit:
    case ParallelCommand::ByteProgram:
    case ParallelCommand::SectorErase:
    case ParallelCommand::BlockErase:
        break;  // ID commands taken above; JEDEC flash commands, not in this family's table
    }
}

}  // namespace sim
