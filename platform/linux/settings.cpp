// The platform's settings and the start-over of every piece.
#include "platform/linux/linux_platform.h"
#include "platform/linux/services.h"

namespace linux_platform {

namespace {
Settings current;
}

void configure(const Settings& settings) {
    restoreConsole();
    releaseKeyboard();
    resetKeyboardLights();
    closePciConfigFiles();
    resetConfigMechanism();
    resetLinearMemory();
    resetVectors();
    resetVideo();
    resetOwnership();
    releaseRunLock();
    current = settings;
}

const Settings& settings() { return current; }

PortBackend& ports() { return current.ports ? *current.ports : rawPorts(); }

// Also called from signal handlers: only calls that are safe there.
void restoreConsole() {
    revertKeyboardLights();
    restoreTerminal();
}

}  // namespace linux_platform
