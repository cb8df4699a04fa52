// The first display card on an AGP or PCI Express slot, found through PCI
// configuration mechanism #1, and its vendor.
#pragma once

enum DisplayVendor { kVendorAti = 0, kVendorNvidia = 1, kVendorSt = 2, kVendorSis = 3, kVendorUnknown = 9 };

DisplayVendor findDisplayVendor();
// The console line for the vendor ("\nThis is ATi VGA card\n", ...).
const char* displayVendorLine(DisplayVendor vendor);
