// Writing a file so that a failed write never destroys the file it replaces:
// the data goes to a temporary file beside the target, which is renamed over
// it only once every write, the flush and the close have succeeded.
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

// Checks every write (the stream's error flag), flushes, closes and renames
// the temporary file over the target. False on any failure: the old file is
// left as it was and the temporary file removed (errno kept).
bool commitReplacement(FileReplacement& r);

// Closes and removes the temporary file; a file written in place is closed.
void abandonReplacement(FileReplacement& r);
