// The chip definition's register scripts applied to the mapped aperture.
#include "ati/adapter/setup_access.h"

void applyRegStep(RegisterAperture regs, const RegStep& step) {
    if (step.andMask == 0) {
        writeReg(regs, step.offset, step.orValue);
    } else {
        writeReg(regs, step.offset, (readReg(regs, step.offset) & step.andMask) | step.orValue);
    }
}

namespace {
template <int Capacity>
int runScript(RegisterAperture regs, const RegScript<Capacity>& script) {
    for (int i = 0; i < script.count; ++i) applyRegStep(regs, script.steps[i]);
    return script.count;
}
}  // namespace

int runWriteEnable(RegisterAperture regs, const AsicDef& asic) { return runScript(regs, asic.writeEnableScript); }

int runWriteDisable(RegisterAperture regs, const AsicDef& asic) { return runScript(regs, asic.writeDisableScript); }
