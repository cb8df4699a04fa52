#include "sim/flash/jedec_command_part.h"

#include <utility>

namespace sim {

JedecCommandPart::JedecCommandPart(std::string_view name, uint8_t maker, uint8_t device, uint32_t size,
                                   VirtualClock& clock, const FlashSetup& setup,
                                   std::vector<CommandSequence> commands, uint32_t unlockMask)
    : clock_(clock),
      setup_(setup),
      array_(size, setup.faults.stuck),
      commands_(std::move(commands), unlockMask),
      name_(name),
      maker_(setup.hasIdOverride ? setup.idMaker : maker),
      device_(setup.hasIdOverride ? setup.idDevice : device) {
    if (setup_.faults.busy)
        busy_.startForever();
}

void JedecCommandPart::powerUpCommandState() {
    array_.powerUp();
    commands_.reset();
    busy_ = BusyTimer{};
    if (setup_.faults.busy)
        busy_.startForever();
    idMode_ = false;
    log_.clear();
    busyDq7_ = 0;
    dq6_ = false;
}

void JedecCommandPart::noteAt(uint64_t atNs, FlashAction action, FlashOutcome outcome, uint32_t address,
                              uint32_t length) {
    if (keepLog_)
        log_.push_back({atNs, action, outcome, address, length});
}

uint8_t JedecCommandPart::readBus(uint32_t chipAddress) {
    if (busy_.busy(clock_.nowNs())) {
        dq6_ = !dq6_;
        return busyDq7_ | (dq6_ ? 0x40 : 0x00);
    }
    if (idMode_)
        return (chipAddress & 1) ? device_ : maker_;
    return array_.at(chipAddress);
}

bool JedecCommandPart::idCommand(ParallelCommand command, BusCycle last) {
    switch (command) {
    case ParallelCommand::IdEntry:
        idMode_ = true;
        note(FlashAction::IdEntry, FlashOutcome::Done, last.address);
        return true;
    case ParallelCommand::IdExit:
        idMode_ = false;
        note(FlashAction::IdExit, FlashOutcome::Done, last.address);
        return true;
    default:
        if (!idMode_)
            return false;
        note(FlashAction::PlainWrite, FlashOutcome::IgnoredInMode, last.address);
        return true;
    }
}

void JedecCommandPart::eraseRange(FlashAction action, uint32_t begin, uint32_t length, uint32_t ms) {
    if (setup_.faults.ignoreWrites) {
        note(action, FlashOutcome::IgnoredByFault, begin, length);
        return;
    }
    array_.erase(begin, length);
    if (setup_.faults.eraseHangs) {
        busyDq7_ = 0;
        busy_.startForever();
    } else {
        startBusy(clock_.nowNs(), ms * kMs, 0x00);
    }
    note(action, FlashOutcome::Done, begin, length);
}

void JedecCommandPart::startBusy(uint64_t atNs, uint64_t durationNs, uint8_t dq7) {
    busyDq7_ = dq7;
    busy_.start(atNs, durationNs);
}

}  // namespace sim
