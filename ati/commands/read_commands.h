// The commands that only read the card: save, checksum, model and version.
#pragma once

// 0 on success, 1 on any failure. sizeText: optional size in kilobytes.
int saveCommand(const char* adapterText, const char* fileName, const char* sizeText);
void checksumCommand();
void modelCommand();
