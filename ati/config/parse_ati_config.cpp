// vevederu.cfg reader: a keyword, then its fields in free format (any white
// space, line ends included, may stand between fields), then the rest of the
// line is dropped. Malformed or surplus records are dropped without a word.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/run_options.h"
#include "ati/config/ati_config.h"

// The tables behind the asics and roms pointers must be reserved before parseAtiConfig runs, since
// the reader writes through them without a null test.
AtiConfig atiConfig;

namespace {

constexpr int kKeywordLength = 127;
// With the terminator this fills the 16-byte name fields of AsicDef and RomDef exactly, which the
// memcpy calls below rely on.
constexpr int kTextFieldLength = 15;

// Carriage return counts too, so a keyword at the end of a CR LF line does not keep a stray '\r'
// and miss its comparison.
bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

void skipLine(FILE* file) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
}

// Reads the next keyword into `word`; false at the end of the file.
bool readKeyword(FILE* file, char (&word)[kKeywordLength + 1]) {
    // An int, not a char, so that EOF stays distinct from a byte of FFh.
    int c;
    for (;;) {
        c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == ' ' || isLineEnd(c)) continue;
        if (c == ';') {
            skipLine(file);
            continue;
        }
        break;
    }
    int length = 0;
    // An overlong word is consumed to its end though only 127 characters are stored, so its tail
    // is not taken for another keyword.
    while (c != EOF && c != ' ' && !isLineEnd(c) && c != ';') {
        if (length < kKeywordLength) word[length++] = char(c);
        c = std::fgetc(file);
    }
    word[length] = '\0';
    if (c == ';') {
        skipLine(file);  // the comment takes the line end with it
    } else if (c != EOF) {
        // Without this the skipLine that closes each record would swallow the following line
        // whenever a keyword stands alone on its own.
        std::ungetc(c, file);  // the line end belongs to the record's line
    }
    return true;
}

bool readHex(FILE* file, uint32_t& value) {
    // %x needs an unsigned int, which uint32_t is not on every platform. The caller's value is
    // written only after a successful conversion.
    unsigned int v;
    if (std::fscanf(file, "%x", &v) != 1) return false;
    value = v;
    return true;
}

bool readDecimal(FILE* file, int& value) { return std::fscanf(file, "%d", &value) == 1; }

// "repeat" and "delay" are counts: a negative value read into the unsigned
// field would turn "-1" into 65,535 retries or pauses (hours of a flash on
// real hardware), so it counts as a field that does not convert.
bool readCount(FILE* file, uint16_t& count) {
    int value;
    // On failure count keeps what it had: the default 1, or the value of an earlier line.
    if (!readDecimal(file, value) || value < 0) return false;
    count = uint16_t(value);
    return true;
}

// A run of non-blank characters; the first 15 are kept, the rest dropped.
bool readText(FILE* file, char (&text)[kTextFieldLength + 1]) {
    int c;
    do {
        c = std::fgetc(file);
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    int length = 0;
    while (c != EOF && !std::isspace(c)) {
        if (length < kTextFieldLength) text[length++] = char(c);
        c = std::fgetc(file);
    }
    text[length] = '\0';
    if (c != EOF) std::ungetc(c, file);
    return true;
}

// Shared by both chip keywords. All six fields go into locals first, so a record that breaks off
// midway takes no table entry.
void readAsic(FILE* file, const char* keyword, const char* traceName) {
    uint32_t deviceId, mask, detectReg, detectMask, detectValue;
    char name[kTextFieldLength + 1];
    if (!readHex(file, deviceId) || !readHex(file, mask) || !readText(file, name) ||
        !readHex(file, detectReg) || !readHex(file, detectMask) || !readHex(file, detectValue))
        return;
    if (atiConfig.asicCount >= kMaxAsics) return;
    int index = atiConfig.asicCount++;
    AsicDef& asic = atiConfig.asics[index];
    // Clears what an earlier parse left in this entry, above all the script counts, so that
    // appendStep starts from empty scripts.
    asic = AsicDef{};
    // The keyword is kept in the file's own letter case; "asic_sf" with its terminator just fills
    // the 8 bytes.
    std::snprintf(asic.kind, sizeof asic.kind, "%s", keyword);
    asic.deviceMask = uint16_t(mask);
    // Masked here because asicMatchesDevice masks only the ID it is given: 5159h with mask FFF0h
    // is stored as 5150h and matches 5150h to 515Fh.
    asic.deviceId = uint16_t(deviceId & mask);
    std::memcpy(asic.name, name, sizeof asic.name);
    asic.detectReg = uint16_t(detectReg);
    asic.detectMask = detectMask;
    asic.detectValue = detectValue;
    tracePrint("%d: %s %x %x %s %x %x %x\n", index, traceName, asic.deviceId, asic.deviceMask,
               asic.name, asic.detectReg, asic.detectMask, asic.detectValue);
}

// The ID and size are hexadecimal but the page size is decimal: 128-byte pages are written as 128,
// not 80.
void readRom(FILE* file) {
    uint32_t romId, size;
    int pageSize;
    char name[kTextFieldLength + 1];
    if (!readHex(file, romId) || !readText(file, name) || !readHex(file, size) ||
        !readDecimal(file, pageSize))
        return;
    if (atiConfig.romCount >= kMaxRoms) return;
    RomDef& rom = atiConfig.roms[atiConfig.romCount++];
    rom = RomDef{};
    rom.romId = uint16_t(romId);
    std::memcpy(rom.name, name, sizeof rom.name);
    rom.size = size;
    rom.pageSize = uint32_t(pageSize);
    tracePrint("rom %x %s %x %d\n", rom.romId, rom.name, rom.size, int(rom.pageSize));
}

// Script lines belong to the chip defined last above them.
template <int Capacity>
void appendStep(RegScript<Capacity>& (*script)(AsicDef&), const RegStep& step) {
    // With no chip defined yet the index below would be -1, so the step is dropped.
    if (atiConfig.asicCount == 0) return;
    RegScript<Capacity>& target = script(atiConfig.asics[atiConfig.asicCount - 1]);
    if (target.count >= Capacity) return;
    target.steps[target.count++] = step;
}

void readInitStep(FILE* file) {
    uint32_t offset, andMask, orValue, restoreMask, restoreValue;
    if (!readHex(file, offset) || !readHex(file, andMask) || !readHex(file, orValue) ||
        !readHex(file, restoreMask) || !readHex(file, restoreValue))
        return;
    tracePrint("init_reg %x %x %x %x %x\n", offset, andMask, orValue, restoreMask, restoreValue);
    RegStep step;
    step.offset = uint16_t(offset);
    step.andMask = andMask;
    step.orValue = orValue;
    step.restoreMask = restoreMask;
    step.restoreValue = restoreValue;
    // The capacity is spelled out because it cannot be deduced from a lambda; once it is known,
    // the lambda converts to the function pointer.
    appendStep<16>([](AsicDef& a) -> RegScript<16>& { return a.initScript; }, step);
}

template <int Capacity>
void readScriptStep(FILE* file, const char* traceName, RegScript<Capacity>& (*script)(AsicDef&)) {
    uint32_t offset, andMask, orValue;
    if (!readHex(file, offset) || !readHex(file, andMask) || !readHex(file, orValue)) return;
    tracePrint("%s %x %x %x\n", traceName, offset, andMask, orValue);
    // restoreMask and restoreValue stay 0 here; only init_reg lines carry them.
    RegStep step;
    step.offset = uint16_t(offset);
    step.andMask = andMask;
    step.orValue = orValue;
    appendStep<Capacity>(script, step);
}

}  // namespace

bool asicMatchesDevice(const AsicDef& asic, uint16_t deviceId) {
    // A definition with mask 0 has a stored ID of 0 and so matches every device.
    return (deviceId & asic.deviceMask) == asic.deviceId;
}

void parseAtiConfig(FILE* file) {
    // Resetting the counts makes a second parse replace the tables instead of adding to them.
    atiConfig.asicCount = 0;
    atiConfig.romCount = 0;
    atiConfig.programRepeat = 1;
    atiConfig.programDelay = 1;
    char keyword[kKeywordLength + 1];
    while (readKeyword(file, keyword)) {
        // Whole words are compared without regard to case, so "asic" does not catch "asic_sf"
        // lines.
        if (strcasecmp(keyword, "asic") == 0) {
            readAsic(file, keyword, "asic");
        } else if (strcasecmp(keyword, "asic_sf") == 0) {
            readAsic(file, keyword, "asic_sf");
        } else if (strcasecmp(keyword, "rom") == 0) {
            readRom(file);
        } else if (strcasecmp(keyword, "init_reg") == 0) {
            readInitStep(file);
        } else if (strcasecmp(keyword, "end_reg") == 0) {
            readScriptStep<16>(file, "end_reg", [](AsicDef& a) -> RegScript<16>& { return a.endScript; });
        } else if (strcasecmp(keyword, "wr_en") == 0) {
            readScriptStep<8>(file, "wr_en", [](AsicDef& a) -> RegScript<8>& { return a.writeEnableScript; });
        } else if (strcasecmp(keyword, "wr_dis") == 0) {
            readScriptStep<8>(file, "wr_dis", [](AsicDef& a) -> RegScript<8>& { return a.writeDisableScript; });
        } else if (strcasecmp(keyword, "repeat") == 0) {
            readCount(file, atiConfig.programRepeat);
        } else if (strcasecmp(keyword, "delay") == 0) {
            readCount(file, atiConfig.programDelay);
        }
        // Runs for unknown keywords and failed records as well. In "repeat 3 times" the 3 is
        // stored and "times" is dropped here.
        skipLine(file);
    }
    // readCount accepts 0, but a repeat count of 0 is raised to 1; a delay of 0 stands.
    if (atiConfig.programRepeat == 0) atiConfig.programRepeat = 1;
}
