// BNDN.INI names the board to flash by its PCI location:
//   bn=0x01   bus number
//   dn=0x08   device/function byte (device 1, function 0)
// Section headers, blank lines and other keys are passed over.
//
// A value of "ignore" leaves its field out of the comparison: the user said
// in so many words that any bus (or device) will do. A key that is missing,
// or a value that does not read as "0x..", names nothing, and the board is
// not chosen: a typing error must never pick a card the user did not name.
#include "ati/adapter/board_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ati/adapter/adapter_table.h"
#include "core/input_file.h"
#include "hw/platform.h"

namespace {

constexpr char kBoardFile[] = "BNDN.INI";
constexpr int kLineSize = 256;  // 255 characters and the NUL

bool startsWithKey(const char* line, const char* key) {
    for (size_t i = 0; key[i] != '\0'; ++i) {
        if (line[i] == '\0') return false;
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

// The text after the first "=" up to the next "=" or the end of the line.
void copyValue(const char* line, char* value, size_t valueSize) {
    const char* start = std::strchr(line, '=');
    if (start == nullptr || valueSize == 0) return;
    ++start;
    size_t length = std::strcspn(start, "=");
    if (length > valueSize - 1) length = valueSize - 1;
    std::memcpy(value, start, length);
    value[length] = '\0';
}

// One field of the location: its value, or that it is "ignore"d.
struct LocationField {
    bool given = false;   // a value that reads as " 0x%x"
    bool any = false;     // "ignore"
    unsigned value = 0;
};

LocationField readField(const char* key) {
    LocationField field;
    char text[kLineSize] = {};
    if (!readIniValue(kBoardFile, key, text, sizeof text)) return field;
    if (std::strstr(text, "ignore") != nullptr) {
        field.any = true;
        return field;
    }
    field.given = std::sscanf(text, " 0x%x", &field.value) == 1;
    return field;
}

bool fieldMatches(const LocationField& field, uint8_t actual) {
    return field.any || (field.given && uint8_t(field.value) == actual);
}

[[noreturn]] void endProgram() {
    std::fflush(stdout);
    platform::exitProgram(1);
}

}  // namespace

bool readIniValue(const char* fileName, const char* key, char* value, size_t valueSize) {
    if (valueSize > 0) value[0] = '\0';
    FILE* file = openRegularFile(fileName, "r");
    if (file == nullptr) return false;
    bool found = false;
    size_t keyLength = std::strlen(key);
    char line[kLineSize];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strchr(line, '[') != nullptr) continue;
        if (std::strlen(line) <= 1) continue;
        if (std::strlen(line) < keyLength || !startsWithKey(line, key)) continue;
        copyValue(line, value, valueSize);
        found = true;
        break;
    }
    if (std::fclose(file) != 0) return false;
    return found;
}

uint16_t selectBoardFromIni() {
    FILE* file = openRegularFile(kBoardFile, "r");
    if (file == nullptr) {
        std::printf("\n\nUnable to open file %s!!!\n", kBoardFile);
        endProgram();
    }
    std::fclose(file);

    LocationField bus = readField("bn");
    LocationField device = readField("dn");
    std::printf("\"%s\" File Info: BN[0x%02x] DN[0x%02x] \n", kBoardFile, bus.value & 0xFF, device.value & 0xFF);

    for (uint16_t number = 0; number < AdapterTable.count; ++number) {
        const Adapter& adapter = AdapterTable.entries[number];
        if (fieldMatches(bus, adapter.bus) && fieldMatches(device, adapter.devfn)) return number;
    }
    std::printf("\n\nNo match found. Please check \"BNDN.INI\" file!\n");
    endProgram();
}
