#include "ati/adapter/hdcp_area.h"

namespace {
constexpr uint16_t kHdcpChips[] = {0x5157, 0x4C57};
}

bool isHdcpChip(uint16_t deviceId) {
    for (uint16_t chip : kHdcpChips)
        if (chip == deviceId) return true;
    return false;
}
