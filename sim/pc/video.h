// The video BIOS of interrupt 10h, text mode 3: 02h set cursor (BH page, DH
// row, DL column), 03h read cursor (DH, DL; CX = cursor shape), 09h write
// character AL with attribute BL CX times at the cursor of page BH (the
// cursor stays). The cursors are kept where the BIOS keeps them, in the BIOS
// data area (450h + 2 x page: column, row).
//
// The screen is the console stream: characters are appended to it in the
// order they are written (a stream cannot be positioned, so the cursor only
// matters to the program), in ANSI colour when the stream is a terminal.
// Each 09h call is one "video" trace event. Other functions do nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hw/platform.h"
#include "sim/flash/clock.h"
#include "sim/pc/trace.h"
#include "sim/pc/zeroed_memory.h"

namespace sim {

class VideoBios {
public:
    VideoBios(RamBytes& ram, Trace& trace, const VirtualClock& clock, std::FILE* console);
    void call(platform::Registers& regs);

    static void initialiseDataArea(RamBytes& ram);

private:
    void writeCharacter(uint8_t character, uint8_t attribute, uint16_t count);

    RamBytes& ram_;
    Trace& trace_;
    const VirtualClock& clock_;
    std::FILE* console_;
    bool colour_;
};

}  // namespace sim
