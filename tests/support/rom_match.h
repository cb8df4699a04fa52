// Comparing ROM contents in a test: a failure names the first byte that
// differs rather than printing 128 KB of both.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/bios_image_builder.h"
#include "tests/support/machine_file.h"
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

// A power cut leaves every byte as the part held it at that moment: the
// card's old byte, the image's byte, FFh (erased, not yet programmed) or
// old AND new (a byte programmed without an erase before it) - never a
// shorter file or a byte of anything else. (Bytes taken through pointers:
// the test code is built without optimisation, and a part is 128 KB.)
inline ::testing::AssertionResult wholeImage(const std::string& rom, const std::string& oldRom,
                                             const std::string& newRom) {
    if (rom.size() != oldRom.size())
        return ::testing::AssertionFailure() << "the image is " << rom.size() << " bytes, the part " << oldRom.size();
    const auto* romBytes = reinterpret_cast<const uint8_t*>(rom.data());
    const auto* oldBytes = reinterpret_cast<const uint8_t*>(oldRom.data());
    const auto* newBytes = reinterpret_cast<const uint8_t*>(newRom.data());
    for (size_t i = 0; i < rom.size(); ++i) {
        uint8_t b = romBytes[i], was = oldBytes[i], now = newBytes[i];
        if (b != was && b != now && b != 0xFF && b != (was & now)) {
            char where[128];
            std::snprintf(where, sizeof where, "byte %zXh is %02Xh: neither old %02Xh, new %02Xh, FFh nor their AND", i,
                          b, was, now);
            return ::testing::AssertionFailure() << where;
        }
    }
    return ::testing::AssertionSuccess();
}

// What a part of partSize bytes holds when it holds `bytes` and FFh after them.
inline std::string partContents(const biosimage::Bytes& bytes, size_t partSize) {
    std::string contents = machinefile::text(bytes);
    contents.resize(partSize, '\xFF');
    return contents;
}

}  // namespace rommatch
