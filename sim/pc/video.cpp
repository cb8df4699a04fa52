/*
 * Serves the program's text-screen calls by working on its registers, the simulated RAM and the
 * console. Cursor positions live in RAM, not in the object, and writing a character neither reads
 * nor moves them. A written character goes to the trace first and then to the console.
 */
#include "sim/pc/video.h"

#include <string>
#include <unistd.h>

namespace sim {

namespace {
constexpr uint32_t kVideoMode = 0x449, kColumns = 0x44A, kCursors = 0x450, kActivePage = 0x462, kRows = 0x484;
// CGA colour numbers (blue, green, red bits) to ANSI colour numbers (red, green, blue bits).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 7 selects blinking, bits 4-6 the background, bit 3 a bright foreground and bits 0-2 its
// colour. For 1Eh the foreground is 6, mapped to 3 and made bright (93), and the background is 1,
// mapped to 4 (44), giving ESC[0;93;44m.
std::string ansiAttribute(uint8_t attribute) {
    int foreground = kAnsiColour[attribute & 7], background = kAnsiColour[(attribute >> 4) & 7];
    std::string codes = "\x1b[0";
    if (attribute & 0x80) codes += ";5";
    codes += ";" + std::to_string((attribute & 0x08 ? 90 : 30) + foreground);
    codes += ";" + std::to_string(40 + background) + "m";
    return codes;
}
}  // namespace

VideoBios::VideoBios(RamBytes& ram, Trace& trace, const VirtualClock& clock, std::FILE* console)
    : ram_(ram), trace_(trace), clock_(clock), console_(console), colour_(isatty(fileno(console))) {}

// The RAM must already reach past 484h, since these indexes are not checked.
void VideoBios::initialiseDataArea(RamBytes& ram) {
    ram[kVideoMode] = 0x03;
    ram[kColumns] = 80;
    ram[kActivePage] = 0;
    // The BIOS keeps the number of the last row here, so 24 means 25 rows.
    ram[kRows] = 24;
}

void VideoBios::call(platform::Registers& regs) {
    uint8_t function = static_cast<uint8_t>(regs.eax >> 8);
    // The mask keeps the cursor pair within the eight at 450h-45Fh, whatever BH holds.
    uint8_t page = static_cast<uint8_t>(regs.ebx >> 8) & 7;
    uint8_t* cursor = &ram_[kCursors + 2 * page];
    switch (function) {
    case 0x02:
        cursor[0] = static_cast<uint8_t>(regs.edx);       // column
        cursor[1] = static_cast<uint8_t>(regs.edx >> 8);  // row
        break;
    case 0x03:
        // Only DX and CX are replaced; the upper halves of EDX and ECX stay as the caller left
        // them.
        regs.edx = (regs.edx & 0xFFFF0000u) | uint32_t(cursor[1]) << 8 | cursor[0];
        regs.ecx = (regs.ecx & 0xFFFF0000u) | 0x0607;
        break;
    case 0x09:
        writeCharacter(static_cast<uint8_t>(regs.eax), static_cast<uint8_t>(regs.ebx), static_cast<uint16_t>(regs.ecx));
        break;
    default:
        break;
    }
}

void VideoBios::writeCharacter(uint8_t character, uint8_t attribute, uint16_t count) {
    std::string fields = "\"char\":" + Trace::jsonChar(character) + ",\"attr\":" + std::to_string(attribute);
    // A count of 0 is still traced, as "count":0, though nothing is printed.
    if (count != 1) fields += ",\"count\":" + std::to_string(count);
    trace_.event(clock_.nowNs(), "video", fields);
    if (count == 0) return;
    if (colour_) std::fputs(ansiAttribute(attribute).c_str(), console_);
    for (uint16_t i = 0; i < count; ++i) std::fputc(character, console_);
    if (colour_) std::fputs("\x1b[0m", console_);
}

}  // namespace sim
