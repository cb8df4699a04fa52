// Read-only ROMs. One size covers every card: 128 KB is the largest ROM
// window a card shows, so any window, a small ROM repeated or followed by
// undecoded bytes included, is held as it reads.
#include "sim/flash/part_tables.h"

namespace sim {
namespace {

constexpr RomPart kRomParts[] = {
    {.name = "rom", .size = 128 * 1024},
};

}  // namespace

std::span<const RomPart> romParts() { return kRomParts; }

}  // namespace sim
