// vevederu.cfg lines the parser reads otherwise than their writer meant: each
// is reported on stderr with the file and line, and the tables come out as
// they would without the report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ati/config/ati_config.h"
#include "core/run_options.h"
#include "tests/support/program_records.h"

namespace {

// Parses `text` as the file "cards.cfg" and returns what stderr received.
std::string parseReported(const std::string& text) {
    resetProgramRecords();
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return "";
    testing::internal::CaptureStderr();
    parseAtiConfig(file, "cards.cfg");
    std::fclose(file);
    return testing::internal::GetCapturedStderr();
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

const std::string kChip = "asic 4A10 FFFF CHIPA FFFF 0 0\n";

struct BadLines {
    const char* what;
    std::string text;
    std::string report;
    int asics, roms;
};

const BadLines kBadLines[] = {
    // Fields taken from the lines below.
    {"too few fields: the record counts with fields of the next line",
     "rom 1234 FLASHA\n10000 128 rom 5678 B 10000 0\n",
     "cards.cfg:1: rom: field 3 and those after it are read from line 2; the rest of line 2 is ignored\n", 0, 1},
    {"a keyword ending at ';' reads its fields from the next line",
     "rom; the first part\n1234 FLASHA 10000 0\n",
     "cards.cfg:1: rom: field 1 and those after it are read from line 2; the rest of line 2 is ignored\n", 0, 1},
    {"too few fields before another record: both are lost",
     "rom 1234 FLASHA\nrom 5678 B 10000 0\n",
     "cards.cfg:2: rom of line 1: field 3 (size) \"rom\" is not a hexadecimal number; record ignored, "
     "and the rest of this line with it\n", 0, 0},
    // Fields that do not convert.
    {"a word where a number stands",
     "rom 1234 FLASHA SIZE 128\nrom 5678 B 10000 0\n",
     "cards.cfg:1: rom: field 3 (size) \"SIZE\" is not a hexadecimal number; record ignored\n", 0, 1},
    {"a hexadecimal page size", "rom 1234 FLASHA 10000 x80\n",
     "cards.cfg:1: rom: field 4 (page size) \"x80\" is not a decimal number; record ignored\n", 0, 0},
    {"a negative count", "repeat 3\nrepeat -2\n",
     "cards.cfg:2: repeat: field 1 (count) -2 is negative; record ignored\n", 0, 0},
    {"a record cut off by the end of the file", kChip + "wr_en 30 0",
     "cards.cfg:2: wr_en: the file ends before field 3 (or-value); record ignored\n", 1, 0},
    // Words that are no keyword.
    {"an unknown word", "bogus 1 2 3\nrom 1234 A 10000 0\n",
     "cards.cfg:1: \"bogus\" is not a keyword; line ignored\n", 0, 1},
    {"a tab before the keyword", "rom 1 A 10000 0\n\trom 1234 A 10000 0\n",
     "cards.cfg:2: \"\\trom\" is not a keyword (a tab is part of the word: put a space after the keyword, "
     "none before it); line ignored\n", 0, 1},
    {"a tab right after the keyword", "asic\t4A10 FFFF CHIPA FFFF 0 0\n",
     "cards.cfg:1: \"asic\\t4A10\" is not a keyword (a tab is part of the word: put a space after the "
     "keyword, none before it); line ignored\n", 0, 0},
    // Records the tables cannot take.
    {"a script line before any chip", "init_reg 30 0 1 0 0\n" + kChip,
     "cards.cfg:1: init_reg: no asic or asic_sf line above it; record ignored\n", 1, 0},
    {"a 33rd chip", repeated(kChip, 33),
     "cards.cfg:33: asic: the chip table is full (32 chips); record ignored\n", 32, 0},
    {"a 257th part", repeated("rom 1 A 10000 0\n", 257),
     "cards.cfg:257: rom: the flash part table is full (256 parts); record ignored\n", 0, 256},
    {"a 17th init step", kChip + repeated("init_reg 30 0 1 0 0\n", 17),
     "cards.cfg:18: init_reg: chip CHIPA holds 16 such steps already; record ignored\n", 1, 0},
    {"a 9th write-enable step", kChip + repeated("wr_en 30 0 1\n", 9),
     "cards.cfg:10: wr_en: chip CHIPA holds 8 such steps already; record ignored\n", 1, 0},
    // Line numbers stay right past records that span lines, and with CR LF.
    {"lines counted past a record that spans lines",
     "rom 1 A\n10000\n0\n\nbogus\n",
     "cards.cfg:1: rom: field 3 and those after it are read from lines 2 to 3; the rest of line 3 is ignored\n"
     "cards.cfg:5: \"bogus\" is not a keyword; line ignored\n", 0, 1},
    {"CR LF line ends", "; cards\r\nrom 1 A 10000 0\r\nbogus\r\n",
     "cards.cfg:3: \"bogus\" is not a keyword; line ignored\n", 0, 1},
};

TEST(ConfigDiagnostics, BadLinesAreReportedWithFileAndLine) {
    for (const BadLines& c : kBadLines) {
        EXPECT_EQ(parseReported(c.text), c.report) << c.what;
        EXPECT_EQ(atiConfig.asicCount, c.asics) << c.what;
        EXPECT_EQ(atiConfig.romCount, c.roms) << c.what;
    }
}

TEST(ConfigDiagnostics, AWellFormedFileGivesNoReport) {
    EXPECT_EQ(parseReported("; chips and parts\n"
                            "asic 4A10 FFFF CHIPA FFFF 0 0 ; trailing comment\n"
                            "init_reg 30 FFFFEFFF 0 FFFFFFFF 1000\n"
                            "wr_en 30 0 1\nwr_dis 30 0 0\n"
                            "asic_sf 4B20 FFF0 CHIPB E4 F00000 500000\n"
                            "rom 1234 FLASHA 10000 128\nROM 0x5678 FLASHB 0x20000 0\n"
                            "   \n"
                            "repeat 3\ndelay 0\n"),
              "");
    EXPECT_EQ(atiConfig.asicCount, 2);
    EXPECT_EQ(atiConfig.romCount, 2);
}

}  // namespace
