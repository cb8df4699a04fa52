// The adapter list: one row per ATI adapter with its flash part.
#pragma once

// The active adapter's number; 9 when none is active, 1 without adapters,
// 81 when a serial part stays busy.
int listAdapters();
