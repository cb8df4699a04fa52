// An ATI card as the program sees it: its straps, its flash part identified
// by the program's own procedures (read-only commands only) and the whole
// part read through the ROM window. Every register and configuration byte
// the work changes is put back.
#pragma once
#include "ati/config/ati_config.h"
#include "capture/captured_card.h"

// definition: the chip definition the program's adapter scan matched to
// this function, or nullptr (no script of another chip runs on it then).
AtiCapture captureAtiCard(const DisplayFunction& function, AsicDef* definition);
