// What the parallel parts driven by JEDEC software commands (JEDEC flash,
// page-write EEPROM) show alike, whatever they do with the data they are
// sent: while a program or erase runs, a read returns status (DQ7 the
// complement of bit 7 of the data being written, 0 while erasing; DQ6
// toggling on every read); in ID mode a read returns the maker code at even
// addresses and the device code at odd ones, and of the commands only the ID
// exit (and a repeated entry) is taken; a chip or block erase fills its range
// with FFh and keeps the part busy for the datasheet's time, or for ever
// with the erase_hangs fault, unless the ignore_writes fault drops it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash/busy_timer.h"
#include "sim/flash/command_matcher.h"
#include "sim/flash/flash_array.h"
#include "sim/flash/flash_part.h"

namespace sim {

class JedecCommandPart : public ParallelFlash {
public:
    const std::string& name() const override { return name_; }
    const FlashLog& accessLog() const override { return log_; }
    // In array mode and not busy (a busy part toggles DQ6 on every read).
    const std::vector<uint8_t>* arrayShownOnRead() override {
        return idMode_ || busy_.busy(clock_.nowNs()) ? nullptr : &array_.bytes();
    }

protected:
    // The busy and the stuck faults apply from power-up.
    // What both families reset at power-up; each adds its own state.
    void powerUpCommandState();

    JedecCommandPart(std::string_view name, uint8_t maker, uint8_t device, uint32_t size,
                     VirtualClock& clock, const FlashSetup& setup, std::vector<CommandSequence> commands,
                     uint32_t unlockMask);

    // Status, ID or array, as the part is at this moment.
    uint8_t readBus(uint32_t chipAddress);
    // ID entry and exit, and any other command refused in ID mode: true when
    // `command` was one of these and is dealt with.
    bool idCommand(ParallelCommand command, BusCycle last);
    void eraseRange(FlashAction action, uint32_t begin, uint32_t length, uint32_t ms);
    void startBusy(uint64_t atNs, uint64_t durationNs, uint8_t dq7);
    void note(FlashAction action, FlashOutcome outcome, uint32_t address, uint32_t length = 1) {
        noteAt(clock_.nowNs(), action, outcome, address, length);
    }
    void noteAt(uint64_t atNs, FlashAction action, FlashOutcome outcome, uint32_t address, uint32_t length);

    VirtualClock& clock_;
    FlashSetup setup_;
    FlashArray array_;
    CommandMatcher commands_;
    BusyTimer busy_;
    bool idMode_ = false;

private:
    std::string name_;
    uint8_t maker_, device_;
    FlashLog log_;
    uint8_t busyDq7_ = 0;  // DQ7 shown while busy
    bool dq6_ = false;
};

}  // namespace sim
