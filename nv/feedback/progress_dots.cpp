#include "nv/feedback/progress_dots.h"

#include <cstdio>

#include "nv/feedback/beeps_lights.h"

uint32_t progressTicks = 0;

void progressDot() {
    std::printf(".");
    std::fflush(stdout);
    keyboardLights(LightMode::Step);
}

void progressStep(uint32_t every) {
    if (progressTicks % every == 0) progressDot();
    ++progressTicks;
}

void progressCountThenDot(uint32_t every) {
    ++progressTicks;
    if (progressTicks % every == 0) progressDot();
}
