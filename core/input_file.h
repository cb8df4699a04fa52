// Opening the files the program reads (the BIOS file, vevederu.cfg, BNDN.INI)
// without ever waiting on them: a FIFO or a device opened plainly can hold
// the run for ever, and a BIOS file that cannot seek would be read from the
// wrong place after its kind was looked at.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// The most a pipe or FIFO given as the BIOS file may hold; it is read whole
// into memory (the largest container the program reads is far smaller).
constexpr size_t kPipedBiosFileLimit = 16 * 1024 * 1024;

// A regular file (after links), open for reading with `mode`; nullptr for
// anything else (a FIFO, a device, a folder) or when it cannot be opened.
FILE* openRegularFile(const char* name, const char* mode);

// The BIOS file: a regular file as it is; a pipe or FIFO read whole into a
// seekable stream in memory; nullptr for anything else, for a pipe holding
// more than kPipedBiosFileLimit bytes and for a failed read. When the file is
// the program's own standard input, keys are no longer read from it.
FILE* openBiosFile(const char* name);

// When `name` stands for the program's own standard input, keys are no longer
// read from it: for a prompt that comes before the BIOS file is opened.
void keepKeysOffBiosFile(const char* name);

// An open file that is closed on every way out. Where the result of the
// close matters, std::fclose(file.release()) takes it over.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;
