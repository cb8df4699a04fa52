// vevederu.cfg reader: a keyword, then its fields in free format (any white
// space, line ends included, may stand between fields), then the rest of the
// line is dropped. What it reads is exactly what the format gives; a record
// that is dropped, or that reads fields from the lines below it, is reported
// on stderr with the file and line, since the program would otherwise go on
// with a chip or part missing and say nothing about why.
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

// The open file with the number of the line being read.
struct ConfigText {
    FILE* file;
    const char* name;
    FILE* reports;
    int line = 1;
};

// One record being read: for the messages, which keyword, where it started
// and which field comes next.
struct Record {
    ConfigText& in;
    const char* keyword;
    int line;
    int field = 0;
    int firstFieldBelow = 0;  // the first field read from a later line, 0: none
    int firstLineBelow = 0;   // and its line
};

int next(ConfigText& in) {
    int c = std::fgetc(in.file);
    if (c == '\n') ++in.line;
    return c;
}

void back(ConfigText& in, int c) {
    if (c == EOF) return;
    if (c == '\n') --in.line;
    std::ungetc(c, in.file);
}

// Carriage return counts too, so a keyword at the end of a CR LF line does not keep a stray '\r'
// and miss its comparison.
bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

void skipLine(ConfigText& in) {
    int c;
    while ((c = next(in)) != EOF && c != '\n') {
    }
}

// The messages go to stderr (the reports stream); the console text before
// them goes out first, so that both stay in order on one terminal or file.
void startMessage() { std::fflush(stdout); }

// A word as the user typed it, with tabs and other control characters
// spelled out so that the message shows what the parser saw.
void printWord(FILE* reports, const char* word) {
    std::fputc('"', reports);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p != '\0'; ++p) {
        if (*p == '\t') std::fputs("\\t", reports);
        else if (*p == '"' || *p == '\\') std::fprintf(reports, "\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7F) std::fprintf(reports, "\\x%02X", *p);
        else std::fputc(*p, reports);
    }
    std::fputc('"', reports);
}

// "FILE:LINE: keyword: " or, for a field below the record's own line,
// "FILE:LINE: keyword of line N: ".
void printWhere(const Record& r) {
    startMessage();
    std::fprintf(r.in.reports, "%s:%d: %s", r.in.name, r.in.line, r.keyword);
    if (r.in.line != r.line) std::fprintf(r.in.reports, " of line %d", r.line);
    std::fputs(": ", r.in.reports);
}

// Reads the next keyword into `word` and the number of the line it stands
// on; false at the end of the file.
bool readKeyword(ConfigText& in, char (&word)[kKeywordLength + 1], int& line) {
    int c;
    for (;;) {
        c = next(in);
        if (c == EOF) return false;
        if (c == ' ' || isLineEnd(c)) continue;
        if (c == ';') {
            skipLine(in);
            continue;
        }
        break;
    }
    line = in.line;
    int length = 0;
    while (c != EOF && c != ' ' && !isLineEnd(c) && c != ';') {
        if (length < kKeywordLength) word[length++] = char(c);
        c = next(in);
    }
    word[length] = '\0';
    if (c == ';') {
        skipLine(in);  // the comment takes the line end with it
    } else {
        back(in, c);  // the line end belongs to the record's line
    }
    return true;
}

// The white space a scanf conversion would skip, counted line by line; false
// at the end of the file.
bool skipToField(Record& r) {
    int c;
    do {
        c = next(r.in);
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    back(r.in, c);
    ++r.field;
    if (r.in.line != r.line && r.firstFieldBelow == 0) {
        r.firstFieldBelow = r.field;
        r.firstLineBelow = r.in.line;
    }
    return true;
}

void reportEndOfFile(const Record& r, const char* what) {
    startMessage();
    std::fprintf(r.in.reports, "%s:%d: %s: the file ends before field %d (%s); record ignored\n", r.in.name,
                 r.line, r.keyword, r.field + 1, what);
}

// The field that did not convert, read again from where it starts (a stream
// that cannot seek shows what is left of it) up to the next white space, which
// never passes the line end the record skips to.
void reportNotConverted(Record& r, long start, const char* what, const char* kind) {
    if (start >= 0) std::fseek(r.in.file, start, SEEK_SET);
    char word[41];
    int length = 0;
    int c;
    while ((c = next(r.in)) != EOF && !std::isspace(c)) {
        if (length < int(sizeof word) - 1) word[length++] = char(c);
    }
    word[length] = '\0';
    back(r.in, c);
    printWhere(r);
    std::fprintf(r.in.reports, "field %d (%s) ", r.field, what);
    printWord(r.in.reports, word);
    // A field read from a line below the record's takes that line with it.
    std::fprintf(r.in.reports, " is not %s; record ignored%s\n", kind,
                 r.in.line != r.line ? ", and the rest of this line with it" : "");
}

bool readHex(Record& r, uint32_t& value, const char* what) {
    if (!skipToField(r)) {
        reportEndOfFile(r, what);
        return false;
    }
    long start = std::ftell(r.in.file);
    unsigned int v;
    if (std::fscanf(r.in.file, "%x", &v) != 1) {
        reportNotConverted(r, start, what, "a hexadecimal number");
        return false;
    }
    value = v;
    return true;
}

bool readDecimal(Record& r, int& value, const char* what) {
    if (!skipToField(r)) {
        reportEndOfFile(r, what);
        return false;
    }
    long start = std::ftell(r.in.file);
    if (std::fscanf(r.in.file, "%d", &value) != 1) {
        reportNotConverted(r, start, what, "a decimal number");
        return false;
    }
    return true;
}

// "repeat" and "delay" are counts: a negative value read into the unsigned
// field would turn "-1" into 65,535 retries or pauses (hours of a flash on
// real hardware), so it counts as a field that does not convert.
bool readCount(Record& r, uint16_t& count) {
    int value;
    if (!readDecimal(r, value, "count")) return false;
    if (value < 0) {
        printWhere(r);
        std::fprintf(r.in.reports, "field %d (count) %d is negative; record ignored\n", r.field, value);
        return false;
    }
    count = uint16_t(value);
    return true;
}

// A run of non-blank characters; the first 15 are kept, the rest dropped.
bool readText(Record& r, char (&text)[kTextFieldLength + 1], const char* what) {
    if (!skipToField(r)) {
        reportEndOfFile(r, what);
        return false;
    }
    int length = 0;
    int c = next(r.in);
    while (c != EOF && !std::isspace(c)) {
        if (length < kTextFieldLength) text[length++] = char(c);
        c = next(r.in);
    }
    text[length] = '\0';
    back(r.in, c);
    return true;
}

// A record whose fields were all read: says so when some came from the
// lines below it (their line's rest is skipped with them).
void reportFieldsBelow(const Record& r) {
    if (r.firstFieldBelow == 0) return;
    startMessage();
    std::fprintf(r.in.reports, "%s:%d: %s: field %d and those after it are read from line", r.in.name, r.line,
                 r.keyword, r.firstFieldBelow);
    if (r.firstLineBelow != r.in.line) std::fprintf(r.in.reports, "s %d to", r.firstLineBelow);
    std::fprintf(r.in.reports, " %d; the rest of line %d is ignored\n", r.in.line, r.in.line);
}

void reportDropped(const Record& r, const char* why) {
    startMessage();
    std::fprintf(r.in.reports, "%s:%d: %s: %s; record ignored\n", r.in.name, r.line, r.keyword, why);
}

void readAsic(Record& r, const char* traceName) {
    uint32_t deviceId, mask, detectReg, detectMask, detectValue;
    char name[kTextFieldLength + 1];
    if (!readHex(r, deviceId, "device ID") || !readHex(r, mask, "device mask") ||
        !readText(r, name, "name") || !readHex(r, detectReg, "detect register") ||
        !readHex(r, detectMask, "detect mask") || !readHex(r, detectValue, "detect value"))
        return;
    reportFieldsBelow(r);
    if (atiConfig.asicCount >= kMaxAsics) {
        reportDropped(r, "the chip table is full (32 chips)");
        return;
    }
    int index = atiConfig.asicCount++;
    AsicDef& asic = atiConfig.asics[index];
    asic = AsicDef{};
    std::snprintf(asic.kind, sizeof asic.kind, "%s", r.keyword);
    asic.deviceMask = uint16_t(mask);
    asic.deviceId = uint16_t(deviceId & mask);
    std::memcpy(asic.name, name, sizeof asic.name);
    asic.detectReg = uint16_t(detectReg);
    asic.detectMask = detectMask;
    asic.detectValue = detectValue;
    tracePrint("%d: %s %x %x %s %x %x %x\n", index, traceName, asic.deviceId, asic.deviceMask,
               asic.name, asic.detectReg, asic.detectMask, asic.detectValue);
}

void readRom(Record& r) {
    uint32_t romId, size;
    int pageSize;
    char name[kTextFieldLength + 1];
    if (!readHex(r, romId, "ID") || !readText(r, name, "name") || !readHex(r, size, "size") ||
        !readDecimal(r, pageSize, "page size"))
        return;
    reportFieldsBelow(r);
    if (atiConfig.romCount >= kMaxRoms) {
        reportDropped(r, "the flash part table is full (256 parts)");
        return;
    }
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
void appendStep(const Record& r, RegScript<Capacity>& (*script)(AsicDef&), const RegStep& step) {
    if (atiConfig.asicCount == 0) {
        reportDropped(r, "no asic or asic_sf line above it");
        return;
    }
    const AsicDef& chip = atiConfig.asics[atiConfig.asicCount - 1];
    RegScript<Capacity>& target = script(atiConfig.asics[atiConfig.asicCount - 1]);
    if (target.count >= Capacity) {
        startMessage();
        std::fprintf(r.in.reports, "%s:%d: %s: chip %s holds %d such steps already; record ignored\n",
                     r.in.name, r.line, r.keyword, chip.name, Capacity);
        return;
    }
    target.steps[target.count++] = step;
}

void readInitStep(Record& r) {
    uint32_t offset, andMask, orValue, restoreMask, restoreValue;
    if (!readHex(r, offset, "offset") || !readHex(r, andMask, "and-mask") ||
        !readHex(r, orValue, "or-value") || !readHex(r, restoreMask, "restore mask") ||
        !readHex(r, restoreValue, "restore value"))
        return;
    reportFieldsBelow(r);
    tracePrint("init_reg %x %x %x %x %x\n", offset, andMask, orValue, restoreMask, restoreValue);
    RegStep step;
    step.offset = uint16_t(offset);
    step.andMask = andMask;
    step.orValue = orValue;
    step.restoreMask = restoreMask;
    step.restoreValue = restoreValue;
    appendStep<16>(r, [](AsicDef& a) -> RegScript<16>& { return a.initScript; }, step);
}

template <int Capacity>
void readScriptStep(Record& r, const char* traceName, RegScript<Capacity>& (*script)(AsicDef&)) {
    uint32_t offset, andMask, orValue;
    if (!readHex(r, offset, "offset") || !readHex(r, andMask, "and-mask") ||
        !readHex(r, orValue, "or-value"))
        return;
    reportFieldsBelow(r);
    tracePrint("%s %x %x %x\n", traceName, offset, andMask, orValue);
    RegStep step;
    step.offset = uint16_t(offset);
    step.andMask = andMask;
    step.orValue = orValue;
    appendStep<Capacity>(r, script, step);
}

void readSetting(Record& r, uint16_t& setting) {
    if (readCount(r, setting)) reportFieldsBelow(r);
}

void reportUnknownKeyword(const ConfigText& in, int line, const char* word) {
    startMessage();
    std::fprintf(in.reports, "%s:%d: ", in.name, line);
    printWord(in.reports, word);
    std::fputs(" is not a keyword", in.reports);
    if (std::strchr(word, '\t') != nullptr)
        std::fputs(" (a tab is part of the word: put a space after the keyword, none before it)", in.reports);
    std::fputs("; line ignored\n", in.reports);
}

}  // namespace

bool asicMatchesDevice(const AsicDef& asic, uint16_t deviceId) {
    // A definition with mask 0 has a stored ID of 0 and so matches every device.
    return (deviceId & asic.deviceMask) == asic.deviceId;
}

void parseAtiConfig(FILE* file, const char* fileName, FILE* reports) {
    atiConfig.asicCount = 0;
    atiConfig.romCount = 0;
    atiConfig.programRepeat = 1;
    atiConfig.programDelay = 1;
    ConfigText in{file, fileName, reports};
    char keyword[kKeywordLength + 1];
    int keywordLine;
    while (readKeyword(in, keyword, keywordLine)) {
        Record r{in, keyword, keywordLine};
        if (strcasecmp(keyword, "asic") == 0) {
            readAsic(r, "asic");
        } else if (strcasecmp(keyword, "asic_sf") == 0) {
            readAsic(r, "asic_sf");
        } else if (strcasecmp(keyword, "rom") == 0) {
            readRom(r);
        } else if (strcasecmp(keyword, "init_reg") == 0) {
            readInitStep(r);
        } else if (strcasecmp(keyword, "end_reg") == 0) {
            readScriptStep<16>(r, "end_reg", [](AsicDef& a) -> RegScript<16>& { return a.endScript; });
        } else if (strcasecmp(keyword, "wr_en") == 0) {
            readScriptStep<8>(r, "wr_en", [](AsicDef& a) -> RegScript<8>& { return a.writeEnableScript; });
        } else if (strcasecmp(keyword, "wr_dis") == 0) {
            readScriptStep<8>(r, "wr_dis", [](AsicDef& a) -> RegScript<8>& { return a.writeDisableScript; });
        } else if (strcasecmp(keyword, "repeat") == 0) {
            readSetting(r, atiConfig.programRepeat);
        } else if (strcasecmp(keyword, "delay") == 0) {
            readSetting(r, atiConfig.programDelay);
        } else {
            reportUnknownKeyword(in, keywordLine, keyword);
        }
        skipLine(in);
    }
    if (atiConfig.programRepeat == 0) atiConfig.programRepeat = 1;
}
