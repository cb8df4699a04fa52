// Writing a file so that a failed write never destroys the file it replaces:
// the data goes to a temporary file beside the target, which is renamed over
// it only once every write, the flush, the sync to the disk and the close have
// succeeded; the folder is synced after the rename, so that a power loss right
// after a reported success never leaves an empty or missing file.
#pragma once

#include <cstdio>
#include <string>

struct FileReplacement {
    FILE* file = nullptr;   // where the data is written
    std::string target;     // the file replaced, after following symbolic links
    std::string temporary;  // beside the target; empty when written in place
    bool inPlace = false;   // a device or FIFO: written directly, as "wb" does
};

// Opens `r.file` for writing `name`. A regular file or a new name gets a
// temporary file in the folder of the file a symbolic link names (the link
// itself is kept), carrying the old file's permissions; anything else that
// exists (a character device, a FIFO) is opened in place with "wb". False when
// it cannot be opened, or the existing file is one this user may not write,
// with errno kept.
bool openReplacement(FileReplacement& r, const char* name);

// Checks every write (the stream's error flag), flushes, syncs and closes the
// temporary file, renames it over the target and syncs the target's folder.
// False on any failure (errno kept): before the rename the old file is left
// as it was and the temporary file removed. A file written in place is
// flushed and closed only (a device or FIFO has no data to sync).
bool commitReplacement(FileReplacement& r);

// The calls that make a replacement reach the disk, in the order they are
// made; a test puts its own in to see that order.
struct DurableFileCalls {
    int (*syncFile)(int fd);
    int (*renameFile)(const char* from, const char* to);
};
extern DurableFileCalls durableFileCalls;

// Closes and removes the temporary file; a file written in place is closed.
void abandonReplacement(FileReplacement& r);
