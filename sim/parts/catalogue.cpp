// Placeholder until the part catalogue lands.
#include "sim/parts/catalogue.h"
namespace sim {
const PartSummary* findPartSummary(std::string_view) { return nullptr; }
std::vector<const PartSummary*> allParts() { return {}; }
std::unique_ptr<FlashPart> makeFlashPart(std::string_view, VirtualClock&, const FlashSetup&) { return nullptr; }
}  // namespace sim
