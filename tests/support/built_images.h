// BIOS images built once for each set of arguments. The scenario tables and
// their cases build the same card and file images again and again, and a
// build sums its image byte by byte; each caller still gets a copy of its
// own to change.
#pragma once
#include <map>
#include <tuple>

#include "tools/bios_image_builder.h"

namespace builtimages {

// What `build` makes for `key`; each call site (each `build` type) keeps
// its own images.
template <typename Build, typename... Key>
biosimage::Bytes once(Build build, const Key&... key) {
    static std::map<std::tuple<Key...>, biosimage::Bytes> made;
    auto [at, isNew] = made.try_emplace(std::tuple<Key...>(key...));
    if (isNew) at->second = build();
    return at->second;
}

}  // namespace builtimages
