// The serial lock probe of the adapter list: maps the adapter, runs the lock
// test of its ROM type with the matching write-disable check, puts back any
// content the part took, and unmaps the adapter again.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ati/commands/serial_lock_probe.h"
#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/adapter/setup_access.h"
#include "ati/config/ati_config.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/serial/serial_controller.h"
#include "ati/flash/serial/serial_flash.h"
#include "ati/adapter/hdcp_area.h"
#include "hw/pci_bios.h"
#include "hw/platform.h"

namespace {

constexpr uint32_t kCopySize = 0x20000;

struct LockVariant {
    const char* (*lockTest)(RegisterAperture regs, RomWindow window, const uint8_t* data, uint32_t length);
    const char* (*writeDisableCheck)(RegisterAperture regs, RomWindow window);
};

constexpr LockVariant kSpiLock = {serialLockTestSpi, serialWriteDisableSpi};
// 7, 10, 15 and every type not listed. The Pm25LV parts (10, 15) are
// programmed with SPI opcodes but answer the controller's own protocol here.
constexpr LockVariant kNativeLock = {serialLockTestNative, serialWriteDisableNative};

struct LockVariantRow {
    unsigned romType;
    LockVariant variant;
};

constexpr LockVariantRow kLockVariants[] = {
    {5, kSpiLock},   // "ATMEL"
    {6, kSpiLock},   // "ST M25P05"
    {9, kSpiLock},   // "AT25F512"
    {11, kSpiLock},  // "ST M25P05"
    {12, kSpiLock},  // "ST M25P05"
};

LockVariant lockVariantFor(unsigned romType) {
    for (const LockVariantRow& row : kLockVariants)
        if (row.romType == romType) return row.variant;
    return kNativeLock;
}

// On the HDCP chips the test stays out of the part's top 1 KB. A part of
// unknown size is tested as a 64 KB one: that length stays below the top
// 1 KB of a 64 KB part and of a 128 KB one alike.
uint32_t lockTestLength(uint16_t deviceId, uint32_t partSize) {
    if (!isHdcpChip(deviceId)) return kCopySize;
    return partSize == 0x20000 ? kHdcpLimit128K : kHdcpLimit64K;
}

bool isPciExpress(uint8_t bus, uint8_t devfn) { return pciReadByte(bus, devfn, 0x58) == 0x10; }

// Lets the test's bursts through to the part.
void passWindowWrites(uint8_t bus, uint8_t devfn, RegisterAperture regs) {
    if (isPciExpress(bus, devfn))
        writeRegByte(regs, 0x4C, uint8_t(readRegByte(regs, 0x4C) & ~0x04));
    else
        writeRegByte(regs, 0x30, uint8_t(readRegByte(regs, 0x30) | 0x80));
}

}  // namespace

int probeSerialLock(uint8_t bus, uint8_t devfn, uint16_t asicIndex) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[kCopySize]);
    if (!copy) {
        std::printf("Memory allocation error\n");
        return 2;
    }
    std::memset(copy.get(), 0xFF, kCopySize);

    // An adapter that matched no serial definition has none to set up with.
    if (asicIndex >= atiConfig.asicCount) return 0;
    RegisterAperture regs;
    RomWindow window;
    if (const char* message =
            SetupAccess(bus, devfn, atiConfig.asics[asicIndex], regs, window, kSetupWrite)) {
        std::printf("%s.\n", message);
        return 0;
    }

    identifyChip(bus, devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor,
               ChipId.revMinor, ChipId.strap);
    setRomWriteAccess(bus, devfn, regs, true);

    unsigned romType = (readReg(regs, 0xE4) >> 20) & 0x0F;
    uint32_t partSize = serialRomSize(romType);
    uint32_t length = lockTestLength(ChipId.deviceId, partSize);
    tracePrint("romsize: %#x len: %#x\n", partSize, length);

    // Nothing tested, nothing to claim: only a serial part can show a lock.
    bool locked = false;
    if (romType > 4) {
        // The whole window, not only the tested length, so that a part that
        // takes the writes can be given all of its content back.
        platform::readBlock(window, copy.get(), kCopySize);
        platform::delayMs(10);
        passWindowWrites(bus, devfn, regs);

        LockVariant variant = lockVariantFor(romType);
        const char* lockResult = variant.lockTest(regs, window, copy.get(), length);
        const char* disableResult = variant.writeDisableCheck(regs, window);
        locked = lockResult == nullptr && disableResult == nullptr;
        // A passed test has just compared all it wrote with the copy: the
        // content is as it was, and reading the part again costs a frame a byte.
        if (lockResult != nullptr) restoreSerialRom(regs, window, copy.get(), kCopySize, romType);

        serialFlashIdle(regs);
        setRomWriteAccess(bus, devfn, regs, false);
    }
    setRomWriteAccess(bus, devfn, regs, false);
    SetupAccess(bus, devfn, atiConfig.asics[asicIndex], regs, window, kSetupRelease);
    return locked ? 1 : 0;
}
