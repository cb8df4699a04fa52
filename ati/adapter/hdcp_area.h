// Chips whose BIOS ROM keeps HDCP data in its top 1 KB, which reads and
// writes of the BIOS leave out.
#pragma once
#include <cstdint>

constexpr uint32_t kHdcpArea = 0x400;
constexpr uint32_t kHdcpLimit64K = 0x10000 - kHdcpArea;   // 64,512
constexpr uint32_t kHdcpLimit128K = 0x20000 - kHdcpArea;  // 130,048

bool isHdcpChip(uint16_t deviceId);
