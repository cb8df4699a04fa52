// The video BIOS (interrupt 10h) as terminal output: 09h writes a character
// with an attribute, 03h and 02h read and set the cursor. A terminal gets the
// attribute as ANSI colour; a file or pipe gets the plain characters.
//
// The BIOS cursor is a column of our own, counted from where the terminal
// stood at the first write; the terminal's real cursor moves on by each
// character written, so before the next write it is brought back to the BIOS
// cursor when the two differ.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {

uint8_t cursorRow = 0;
uint8_t cursorColumn = 0;
int terminalColumn = 0;  // where the last write left the terminal's cursor

// VGA colour numbers (blue, green, red bits) in ANSI order (red, green, blue).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 7 blink, bits 6..4 background, bit 3 bright, bits 2..0 foreground.
// A black background is left to the terminal.
std::string colourOf(uint8_t attribute) {
    std::string sgr = "\x1b[";
    if (attribute & 0x80) sgr += "5;";
    int foreground = kAnsiColour[attribute & 7];
    sgr += std::to_string((attribute & 0x08 ? 90 : 30) + foreground);
    int background = (attribute >> 4) & 7;
    if (background) sgr += ";" + std::to_string(40 + kAnsiColour[background]);
    return sgr + "m";
}

void emit(const std::string& text) {
    std::fflush(stdout);  // the program's own text comes first
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(settings().videoFd, data, left);
        if (written <= 0) return;
        data += written;
        left -= size_t(written);
    }
}

std::string moveToCursor(bool terminal) {
    int distance = int(cursorColumn) - terminalColumn;
    if (distance == 0) return "";
    size_t steps = size_t(distance < 0 ? -distance : distance);
    if (terminal) return "\x1b[" + std::to_string(steps) + (distance < 0 ? "D" : "C");
    return std::string(steps, distance < 0 ? '\b' : ' ');
}

// 09h: AL character, BL attribute, CX count; the BIOS cursor stays.
void writeCharacter(const platform::Registers& regs) {
    unsigned count = uint16_t(regs.ecx);
    if (count == 0) return;
    bool terminal = isatty(settings().videoFd);
    std::string text = moveToCursor(terminal);
    if (terminal) text += colourOf(uint8_t(regs.ebx));
    text.append(count, char(regs.eax));
    if (terminal) text += "\x1b[0m";
    emit(text);
    terminalColumn = cursorColumn + int(count);
}

// 03h: DH row, DL column, CX the cursor's scan lines.
void readCursor(platform::Registers& regs) {
    regs.edx = (regs.edx & ~0xFFFFu) | uint32_t(cursorRow) << 8 | cursorColumn;
    regs.ecx = (regs.ecx & ~0xFFFFu) | 0x0607;
}

// 02h: DH row, DL column.
void setCursor(const platform::Registers& regs) {
    cursorRow = uint8_t(regs.edx >> 8);
    cursorColumn = uint8_t(regs.edx);
}

}  // namespace

void videoService(platform::Registers& regs) {
    switch ((regs.eax >> 8) & 0xFF) {
    case 0x09: return writeCharacter(regs);
    case 0x03: return readCursor(regs);
    case 0x02: return setCursor(regs);
    default: return;  // the program uses no other video function
    }
}

void resetVideo() {
    cursorRow = 0;
    cursorColumn = 0;
    terminalColumn = 0;
}

}  // namespace linux_platform
