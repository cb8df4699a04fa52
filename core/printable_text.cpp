#include "core/printable_text.h"

char printableChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '\r' || u == '\n' || u == '\t') return c;
    // C0 controls (ESC among them), DEL, and the C1 controls 80h to 9Fh: a
    // terminal in an 8-bit mode takes 9Bh as the start of a control sequence.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return '.';
    return c;
}

void makePrintable(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) *text = printableChar(*text);
}
