// The flash command's access to one card: set up for writing when made,
// ROM writes switched by a call, released once (ROM writes off, then the
// set-up undone) at the latest when it goes out of scope. A signal hold taken
// through it ends only after the release, once the outcome is printed.
#pragma once
#include <cstdint>
#include <optional>

#include "ati/config/ati_config.h"
#include "hw/physical_memory.h"
#include "hw/signal_hold.h"

class CardAccess {
public:
    CardAccess(uint8_t bus, uint8_t devfn, AsicDef& asic);
    ~CardAccess() noexcept(false);
    CardAccess(const CardAccess&) = delete;
    CardAccess& operator=(const CardAccess&) = delete;

    // The set-up's message when it failed (nothing to release), else nullptr.
    const char* failure() const { return failure_; }

    // The board-match test sets the card up again: its views replace ours.
    void adoptViews(RegisterAperture regs, RomWindow window);
    void allowRomWrites(bool on);
    void runWriteEnable();
    void runWriteDisable();

    // ROM writes off (when the aperture is mapped) and the set-up undone.
    void release();
    // The same, with the serial branch's last switch-off: on PCI Express the
    // pass-through bit 1 of register byte 4Ch itself.
    void releaseClearingPassThrough();
    // Leaves the card as it is: the run ends without touching it again.
    void leaveAsIs() { released_ = true; }

    // From the first erase or program command on.
    void holdSignals() { hold_.emplace(); }
    bool holdingSignals() const { return hold_.has_value(); }
    void flashVerified() {
        if (hold_) hold_->flashVerified();
    }

    const uint8_t bus, devfn;
    AsicDef& asic;
    RegisterAperture regs;
    RomWindow window;

private:
    std::optional<FlashSignalHold> hold_;  // destroyed after the release
    const char* failure_ = nullptr;
    bool released_ = false;
};
