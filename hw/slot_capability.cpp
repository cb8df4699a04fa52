#include "hw/slot_capability.h"

#include "hw/platform.h"

namespace {
bool isSlotCapability(uint8_t id) { return id == kAgpCapability || id == kPciExpressCapability; }
}  // namespace

uint8_t configByte(uint32_t address, uint16_t dataPort) {
    platform::outDword(kConfigAddressPort, address);
    return platform::inByte(dataPort);
}

uint8_t slotCapabilityOf(uint32_t address) {
    uint8_t pointer = configByte(address + 0x34, kConfigDataPort);
    uint8_t id = configByte(address + pointer, kConfigDataPort);
    if (id == 0) return 0;
    for (int walked = 0; !isSlotCapability(id); ++walked) {
        uint8_t next = configByte(address + pointer + 1, kConfigDataPort + 1);
        if (next == 0 || walked == kMaxCapabilities) return 0;
        pointer = next;
        id = configByte(address + pointer, kConfigDataPort);
    }
    return id;
}
