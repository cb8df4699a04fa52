// The flash command's mode: how the image is checked and how the part is
// programmed. The command letters give it as the flash command's fourth
// argument.
#pragma once

constexpr int kChecksumMode = 0;  // "-p": image checksum before and after, at most 64 KB
constexpr int kAnyRomMode = 1;    // "-pm": no checksum checks, up to 128 KB
constexpr int kInvertedMode = 2;  // "-pi": no checksum checks; the inverted R200 wiring
