// Texts taken from a ROM or a file are shown with their control characters
// made harmless, as on the ATI path.
#pragma once
#if __has_include("core/printable_text.h")
#include "core/printable_text.h"
#else
inline char printableChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F ? '.' : c;
}
inline void makePrintable(char* text) {
    for (; *text != '\0'; ++text) *text = printableChar(*text);
}
#endif
