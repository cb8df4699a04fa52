// The flash command's signals for batch use: a restart text "r" (or "R")
// asks for the bell on failures and a restart after a successful flash.
#pragma once

bool isRestartText(const char* restartText);
// Two BEL characters on the console when restartText is "r" or "R".
void ringBell(const char* restartText);
