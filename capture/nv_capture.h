// An NVIDIA board as the NVIDIA path sees it: the serial-ROM strap, the
// memory interface enable, the EEPROM identified by the path's own
// identification and the whole part read through the ROM window. The PROM
// pins, the serial lines, memory decoding and the memory interface enable
// are put back as they were.
#pragma once
#include "capture/captured_card.h"

NvCapture captureNvCard(const DisplayFunction& function);
