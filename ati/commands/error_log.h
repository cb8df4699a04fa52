// error.log: the text of the flash command's last logged refusal, for batch
// scripts that read why a flash did not happen.
#pragma once
#include <string>

// printf-style text into a string of whatever length it needs.
std::string composeMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Creates (or truncates) error.log in the current directory with the message.
// A file that cannot be written changes nothing: the refusal stands anyway.
void writeErrorLog(const std::string& message);
