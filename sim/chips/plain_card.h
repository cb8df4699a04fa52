// A PCI function without a chip model (another vendor's display card, a
// bridge, ...): configuration space only. It has no base address registers
// and no expansion ROM, so it decodes nothing.
#pragma once
#include "sim/chips/card.h"

namespace sim {

class PlainCard final : public CardDevice {
public:
    bool powerUp() override { return true; }
};

}  // namespace sim
