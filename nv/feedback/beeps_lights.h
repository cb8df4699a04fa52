// The NVIDIA path's signals that need no screen: speaker tones at 4000 Hz and
// a running light on the keyboard LEDs.
#pragma once

void beep(int ms);
void beepSeries(int count, int onMs, int offMs);
// Two 10 ms beeps 300 ms apart: an EEPROM or data failure.
void failureBeeps();
// Three of them: a file that did not open or close, or no chip found.
void fileBeeps();

enum class LightMode { Save, Step, Restore };
void keyboardLights(LightMode mode);
// The running light as the program starts: nothing saved, at its first step.
void resetKeyboardLights();
