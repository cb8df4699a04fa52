#include "ati/commands/flash_checks.h"

#include "core/run_options.h"
#include "image/bios_image.h"

namespace {
constexpr size_t kPcirPointer = 0x18;
constexpr size_t kPcirDeviceId = 6;
}  // namespace

bool refuseBootCard(const Adapter& card) {
    if (!isActiveDisplay(card.bus, card.devfn) || AdapterTable.count < 2 || runOptions.overrideChecks) return false;
    std::printf("Boot card! Cannot be flashed.\n");
    std::printf("Use '-f' to force flashing.\n");
    return true;
}

AsicDef* definitionOf(const Adapter& card, int adapter) {
    if (card.asicIndex < atiConfig.asicCount) return &atiConfig.asics[card.asicIndex];
    std::printf("No ASIC is defined in vevederu.cfg for adapter %d.\n", adapter);
    return nullptr;
}

uint32_t readChosenImage(FILE* file, const ImageMatch& match, uint8_t* buffer, uint32_t capacity) {
    if (std::fseek(file, long(match.fileOffset), SEEK_SET) != 0) return 0;
    uint32_t wanted = match.declaredLength < capacity ? match.declaredLength : capacity;
    size_t got = std::fread(buffer, 1, wanted, file);
    return std::ferror(file) ? 0 : uint32_t(got);
}

DeviceIdCheck checkDeviceId(const uint8_t* image, uint32_t size, const AsicDef& asic, const char* indent) {
    uint16_t pcirOffset = imageWord(image, size, kPcirPointer);
    if (pcirOffset == 0) {
        std::printf("File read error.\n");
        return DeviceIdCheck::NoPciData;
    }
    uint16_t fileDeviceId = imageWord(image, size, size_t(pcirOffset) + kPcirDeviceId);
    std::printf("%sBIOS DeviceID = 0x%04X \n%sASIC DeviceID = 0x%04X\n", indent, fileDeviceId, indent,
                inspectedDeviceId);
    if (!deviceIdMatches(fileDeviceId, inspectedDeviceId, asic) && !runOptions.overrideChecks)
        return DeviceIdCheck::Refused;
    return DeviceIdCheck::Passed;
}

const char* imageCheckMessage(int result) {
    switch (result) {
    case 1:
    case 2:
        return "55AA not found in rom file.\n";
    case 3:
        return "Length in ROM header = 0 in rom file\n";
    default:
        return "Rom file data checksum error.\n";
    }
}
