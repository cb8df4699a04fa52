// Comparing ROM contents in a test: a failure names the first byte that
// differs rather than printing 128 KB of both.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/bios_image_builder.h"
#include "tests/support/scenario.h"

namespace rommatch {

// "" when the two are equal, else their sizes and where they first differ.
inline std::string difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return "";
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    char text[160];
    std::snprintf(text, sizeof text, "sizes %zu and %zu, first difference at %zXh (%02X, expected %02X)",
                  actual.size(), expected.size(), at, at < actual.size() ? unsigned(uint8_t(actual[at])) : 0u,
                  at < expected.size() ? unsigned(uint8_t(expected[at])) : 0u);
    return text;
}

// The image file is read as the part holds it (scenario::asPart).
inline ::testing::AssertionResult sameRom(const std::string& file, const std::string& expected) {
    const std::string differs = difference(scenario::asPart(file, expected.size()), expected);
    if (differs.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ROM " << differs;
}

// What a part of partSize bytes holds when it holds `bytes` and FFh after them.
inline std::string partContents(const biosimage::Bytes& bytes, size_t partSize) {
    std::string contents(bytes.begin(), bytes.end());
    contents.resize(partSize, '\xFF');
    return contents;
}

}  // namespace rommatch
