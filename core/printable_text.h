// Texts read from a ROM or a file reach the user's terminal: an escape
// sequence in a crafted BIOS image must not drive it.
#pragma once

// ESC and every other control character except CR, LF and TAB become '.'.
char printableChar(char c);

// The same, in place, up to the terminating NUL.
void makePrintable(char* text);
