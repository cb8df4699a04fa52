// A signal that ends the program between the first erase or program command
// and the part being consistent again (programmed or failed, write-disabled,
// the chip's registers and the lock keys' lights back) leaves a half-written
// part: the card no longer starts. FlashSignalHold marks that stretch. From
// its construction SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP are held,
// each announced on stderr the moment it arrives; its destruction ends the
// stretch and, when one was held, says how the flash ended and has the
// signal act there (nothing after the flash runs: no restart, no result
// file). Small on purpose: a guard of the card's access may hold one.
#pragma once

class FlashSignalHold {
public:
    FlashSignalHold();
    // May end the program (a held signal); never throws on the program's
    // own platforms.
    ~FlashSignalHold() noexcept(false);
    FlashSignalHold(const FlashSignalHold&) = delete;
    FlashSignalHold& operator=(const FlashSignalHold&) = delete;

    // The flash was verified; without this call a held signal reports it failed.
    void flashVerified() { verified_ = true; }

private:
    bool verified_ = false;
};
