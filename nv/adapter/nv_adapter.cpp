#include "nv/adapter/nv_adapter.h"

#include <cstdio>

#include "hw/platform.h"

NvAdapter nvAdapter;

namespace {

constexpr uint8_t kPciBiosInterrupt = 0x1A;
constexpr uint32_t kRegisterWindowSize = 0x2000000;  // 32 MB
constexpr uint32_t kRomStraps = 0x101000;
constexpr uint32_t kSerialRomStraps = 0x60000000;

// A name of exactly 32 characters has no NUL, so every print of a name is
// limited to the field.
constexpr const char* kChipListLine = "%15.32s (PCI ID=0x%02x)\n";

bool pciBiosSucceeded(const platform::Registers& regs) { return ((regs.eax >> 8) & 0xFF) == 0; }

bool pciFindDevice(uint32_t vendorId, uint32_t deviceId, uint16_t& busDevFn, uint16_t& foundDevice) {
    platform::Registers regs;
    regs.eax = 0xB102;
    regs.ecx = deviceId & 0xFFFF;
    regs.edx = vendorId & 0xFFFF;
    regs.esi = 0;
    platform::intCall(kPciBiosInterrupt, regs);
    if (!pciBiosSucceeded(regs))
        return false;
    busDevFn = static_cast<uint16_t>(regs.ebx);
    foundDevice = static_cast<uint16_t>(regs.ecx);
    return true;
}

bool pciReadConfigWord(uint16_t busDevFn, uint32_t offset, uint16_t& value) {
    platform::Registers regs;
    regs.eax = 0xB109;
    regs.ebx = busDevFn;
    regs.edi = offset;
    platform::intCall(kPciBiosInterrupt, regs);
    value = static_cast<uint16_t>(regs.ecx);
    return pciBiosSucceeded(regs);
}

uint32_t pciReadConfigDword(uint16_t busDevFn, uint32_t index) {
    uint16_t low = 0, high = 0;
    if (!pciReadConfigWord(busDevFn, index * 4, low)) {
        std::printf("Reading PCI config lsw failed\n");
        return 0xFFFFFFFF;
    }
    if (!pciReadConfigWord(busDevFn, index * 4 + 2, high)) {
        std::printf("Reading PCI config msw failed\n");
        return 0xFFFFFFFF;
    }
    return (static_cast<uint32_t>(high) << 16) | low;
}

void pciWriteConfigWord(uint16_t busDevFn, uint32_t index, uint32_t value) {
    platform::Registers regs;
    regs.eax = 0xB10C;
    regs.ebx = busDevFn;
    regs.edi = index * 4;
    regs.ecx = value & 0xFFFF;
    platform::intCall(kPciBiosInterrupt, regs);
}

Linear mapPhysicalRegion(uint32_t physical, uint32_t size) {
    const Linear linear = mapPhysicalRange(physical, size);
    if (linear == 0) std::printf("mapping physical address failed\n");
    return linear;
}

void printSupportedDevices() {
    std::printf("\nSupported device not found. Supported devices are:\n");
    for (const NvDeviceRow& row : NvDeviceTable)
        if (row.supported == 1)
            std::printf(kChipListLine, row.name, row.deviceId);
}

}  // namespace

uint32_t nvReadRegister(uint32_t offset) { return readReg(nvAdapter.regs, offset); }

void nvWriteRegister(uint32_t offset, uint32_t value) { writeReg(nvAdapter.regs, offset, value); }

void printChipLine(int row) {
    const NvDeviceRow& chip = NvDeviceTable[row];
    std::printf("Chip name=%.32s, ", chip.name);
    std::printf("VendorID=0x%04X, ", chip.vendorId);
    std::printf("DeviceID=0x%02X\n", chip.deviceId);
}

bool findNvAdapter() {
    int found = -1;
    uint16_t busDevFn = 0, deviceId = 0;
    // The table order decides which of two supported chips is taken.
    for (int row = 0; row < kNvDeviceRows && found < 0; ++row) {
        const NvDeviceRow& chip = NvDeviceTable[row];
        if (chip.supported == 1 && pciFindDevice(chip.vendorId, chip.deviceId, busDevFn, deviceId))
            found = row;
    }
    if (found < 0) {
        printSupportedDevices();
        return false;
    }
    const NvDeviceRow& chip = NvDeviceTable[found];
    nvAdapter = NvAdapter{};
    nvAdapter.row = static_cast<uint16_t>(found);
    nvAdapter.busDevFn = busDevFn;

    const uint32_t command = pciReadConfigDword(busDevFn, 1) | 0x2;  // memory space enable
    pciWriteConfigWord(busDevFn, 1, command);

    const uint32_t base = pciReadConfigDword(busDevFn, 4);
    nvAdapter.regs = RegisterAperture{mapPhysicalRegion(base, kRegisterWindowSize)};
    if (nvAdapter.regs == 0) {
        std::printf("Cannot map %.32s with PCI ID=0x%02x.\n", chip.name, chip.deviceId);
        return false;
    }
    std::printf("NV PCI base address: 0x%08x.\n", nvAdapter.regs.base);

    // The ROM window answers only while the memory interface is enabled.
    if ((nvReadRegister(kPmcEnable) & kPmcEnablePfb) == 0) {
        std::printf(" *** Enabling the NV_PMC_ENABLE_PFB ***.\n");
        nvWriteRegister(kPmcEnable, nvReadRegister(kPmcEnable) | kPmcEnablePfb);
        std::printf("%08x NV_PMC_ENABLE -> %08x\n", kPmcEnable, nvReadRegister(kPmcEnable));
    }
    nvAdapter.deviceId = deviceId;
    nvAdapter.serialRom = (nvReadRegister(kRomStraps) & kSerialRomStraps) != 0;
    return true;
}
