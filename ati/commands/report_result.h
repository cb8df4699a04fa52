// The end of an ATI command: errorid.tmp, the coloured error line and the
// wait for the key "1". Returns the exit status (the result itself).
#pragma once

int reportResult(int result, const char* errorId);
