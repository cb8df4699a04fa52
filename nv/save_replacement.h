// The saved ROM goes to a temporary file that replaces the target only when
// the whole ROM was written, so a failed save leaves the old file whole.
#pragma once
#if __has_include("core/file_replacement.h")
#include "core/file_replacement.h"
#else
#include <cstdio>
#include <string>

struct FileReplacement {
    FILE* file = nullptr;
    std::string target;
    std::string temporary;
};

inline bool openReplacement(FileReplacement& r, const char* name) {
    if (name == nullptr || *name == '\0') return false;
    r.target = name;
    r.temporary = r.target + ".tarnvel-new";
    r.file = std::fopen(r.temporary.c_str(), "wb");
    return r.file != nullptr;
}

inline bool commitReplacement(FileReplacement& r) {
    bool ok = std::fflush(r.file) == 0 && !std::ferror(r.file);
    ok = std::fclose(r.file) == 0 && ok;
    r.file = nullptr;
    if (ok) ok = std::rename(r.temporary.c_str(), r.target.c_str()) == 0;
    if (!ok) std::remove(r.temporary.c_str());
    return ok;
}

inline void abandonReplacement(FileReplacement& r) {
    if (r.file != nullptr) std::fclose(r.file);
    r.file = nullptr;
    std::remove(r.temporary.c_str());
}
#endif
