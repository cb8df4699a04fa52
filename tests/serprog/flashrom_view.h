// How flashrom 1.3 (Debian's package) sees each part of the catalogue behind
// the serprog programmer. The README's part table says why for every part
// flashrom cannot name.
#pragma once
#include <ostream>

namespace serprog_test {

struct FlashromView {
    const char* part;
    const char* flashromName;  // nullptr: flashrom's database has no such chip
    // Probing without a chip name: what flashrom prints when it cannot settle
    // on the part by itself (nullptr when it finds the part alone).
    const char* probeLine = nullptr;
    bool write = false;  // a full write and verify in the suite
};

// Test names and messages show the part, not the row's bytes.
inline void PrintTo(const FlashromView& view, std::ostream* out) { *out << view.part; }

// flashrom holds the AT25F512 and the AT25F1024(A) under one ID (1Fh 60h).
constexpr char kAt25fClash[] =
    "Multiple flash chip definitions match the detected chip(s): \"AT25F1024(A)\", \"AT25F512\"";
constexpr char kNothingFound[] = "No EEPROM/flash device found.";

constexpr FlashromView kFlashromViews[] = {
    {.part = "AT25F512", .flashromName = "AT25F512", .probeLine = kAt25fClash, .write = true},
    {.part = "AT25F512A", .flashromName = "AT25F512A", .write = true},
    {.part = "AT25F1024", .flashromName = "AT25F1024(A)", .probeLine = kAt25fClash, .write = true},
    {.part = "M25P05", .flashromName = "M25P05", .write = true},
    {.part = "M25P10", .flashromName = "M25P10", .write = true},
    {.part = "ICE25P05", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "SST25VF512", .flashromName = "SST25VF512(A)", .write = true},
    {.part = "SST45LF010", .flashromName = nullptr,
     .probeLine = "Found Generic flash chip \"unknown SPI chip (RDID)\" (0 kB, SPI) on serprog."},
    {.part = "Pm25LV512", .flashromName = "Pm25LV512(A)", .write = true},
    {.part = "Pm25LV010", .flashromName = "Pm25LV010", .write = true},

    {.part = "SST29EE512", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "SST29LE512", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "SST29EE010", .flashromName = "SST29EE010"},
    {.part = "SST29LE010", .flashromName = "SST29LE010"},
    // The one parallel write: page writes make it the quickest.
    {.part = "AT29C512", .flashromName = "AT29C512", .write = true},
    {.part = "AT29LV512", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "W29C011A", .flashromName = "W29C010(M)/W29C011A/W29EE011/W29EE012"},
    {.part = "SST39VF512", .flashromName = "SST39VF512"},
    {.part = "SST39VF010", .flashromName = "SST39VF010"},
    {.part = "SST39SF010", .flashromName = "SST39SF010A"},
    {.part = "AT49F512", .flashromName = "AT49BV512"},
    {.part = "AT49F001", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "AT49F001T", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "AT49F010", .flashromName = "AT49(H)F010"},
    {.part = "Am29LV010", .flashromName = nullptr, .probeLine = kNothingFound},
    {.part = "Am29LV001BB", .flashromName = "Am29LV001BB"},
    {.part = "Am29LV001BT", .flashromName = "Am29LV001BT"},
    {.part = "W39L010", .flashromName = "W39L010"},
    {.part = "Pm39LV010", .flashromName = "Pm39LV010"},
    {.part = "A290011", .flashromName = nullptr, .probeLine = kNothingFound},
    // A read-only ROM answers no ID: flashrom reads its array and names nothing.
    {.part = "rom", .flashromName = nullptr, .probeLine = kNothingFound},
};

}  // namespace serprog_test
