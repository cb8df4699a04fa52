// The catalogue's tables: one a family, one row a part.
#pragma once
#include <span>

#include "sim/flash/jedec_flash.h"
#include "sim/flash/page_eeprom.h"
#include "sim/flash/read_only_rom.h"
#include "sim/flash/spi_flash.h"

namespace sim {

constexpr uint32_t KiB = 1024;

std::span<const JedecPart> jedecParts();
std::span<const PageEepromPart> pageEepromParts();
std::span<const SpiPart> spiParts();
std::span<const RomPart> romParts();

}  // namespace sim
