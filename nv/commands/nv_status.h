// The statuses of the NVIDIA path: what kind of failure ended the operations.
#pragma once

constexpr int kNvSuccess = 0;
constexpr int kNvFlashFailed = 1;     // "\nFlash Update Failed.\n": refused before the erase, or programming failed
constexpr int kNvFileOpenFailed = 3;  // a file did not open (or cannot be used as given)
constexpr int kNvNoChip = 4;          // no supported chip found, or its registers not mapped
constexpr int kNvEepromUnknown = 5;   // the EEPROM answered, but as no part of the table
constexpr int kNvEepromFailed = 6;    // EEPROM access, erase, read-back, compare, version or save
constexpr int kNvCloseFailed = 7;     // closing a file failed
constexpr int kNvMiscompare = 8;      // the ROM differs from the file after the flash
constexpr int kNvImageDeclined = 9;   // the PCI ID check declined, or the image not read
