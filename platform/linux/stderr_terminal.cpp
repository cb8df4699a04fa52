// hw/platform.h's terminal test on the real PC.
#include <unistd.h>

#include "hw/platform.h"

namespace platform {

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace platform
