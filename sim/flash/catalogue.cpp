// Lookup by machine.toml name and construction of a part in its power-up state.
#include "sim/flash/catalogue.h"

#include "sim/flash/part_tables.h"

namespace sim {
namespace {

std::vector<PartSummary> buildSummaries() {
    std::vector<PartSummary> all;
    for (const JedecPart& part : jedecParts())
        all.push_back({part.name, PartBus::Parallel, part.size, false});
    // Page-write parts power up with their software data protection on.
    for (const PageEepromPart& part : pageEepromParts())
        all.push_back({part.name, PartBus::Parallel, part.size, true});
    for (const SpiPart& part : spiParts())
        all.push_back({part.name, PartBus::Spi, part.size, part.protectedByDefault});
    // A read-only ROM sits on the parallel bus and has nothing to protect.
    for (const RomPart& part : romParts())
        all.push_back({part.name, PartBus::Parallel, part.size, false});
    return all;
}

const std::vector<PartSummary>& summaries() {
    static const std::vector<PartSummary> all = buildSummaries();
    return all;
}

template <typename Row>
const Row* findRow(std::span<const Row> rows, std::string_view name) {
    for (const Row& row : rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

}  // namespace

const PartSummary* findPartSummary(std::string_view name) {
    for (const PartSummary& summary : summaries())
        if (summary.name == name)
            return &summary;
    return nullptr;
}

std::vector<const PartSummary*> allParts() {
    std::vector<const PartSummary*> all;
    for (const PartSummary& summary : summaries())
        all.push_back(&summary);
    return all;
}

std::unique_ptr<FlashPart> makeFlashPart(std::string_view name, VirtualClock& clock,
                                         const FlashSetup& setup) {
    if (const JedecPart* part = findRow(jedecParts(), name))
        return std::make_unique<JedecFlash>(*part, clock, setup);
    if (const PageEepromPart* part = findRow(pageEepromParts(), name))
        return std::make_unique<PageEeprom>(*part, clock, setup);
    if (const SpiPart* part = findRow(spiParts(), name))
        return std::make_unique<SpiFlashChip>(*part, clock, setup);
    if (const RomPart* part = findRow(romParts(), name))
        return std::make_unique<ReadOnlyRom>(*part, clock, setup);
    return nullptr;
}

}  // namespace sim
