// Which exit statuses mean that a command of the command file did its job.
// Not every success is 0: the adapter list ends with the number of the
// active adapter, and a flash finds the ROM already holding the image (2).
#pragma once

#include <string>
#include <vector>

// `words` is a command-file line: tarnvel's arguments, or "capture" and
// tarnvel-capture's.
bool countsAsSuccess(const std::vector<std::string>& words, int status);
