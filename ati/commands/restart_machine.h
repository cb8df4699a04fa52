// Restarts the PC after a successful flash, so the card starts from its new
// BIOS.
#pragma once

[[noreturn]] void restartMachine();
