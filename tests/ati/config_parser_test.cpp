// vevederu.cfg grammar: keywords, comments, free-format fields and the
// dropping of records that do not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run_options.h"
#include "ati/config/ati_config.h"

namespace {

class ConfigParser : public ::testing::Test {
protected:
    void SetUp() override {
        runOptions = RunOptions{};
        atiConfig = AtiConfig{};
        atiConfig.asics = asics_;
        atiConfig.roms = roms_;
    }

    void parse(const std::string& text) {
        FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(file, nullptr);
        parseAtiConfig(file);
        std::fclose(file);
    }

    // Parses with "-d" on and returns the trace lines printed.
    std::string parseTraced(const std::string& text) {
        runOptions.debugTrace = true;
        testing::internal::CaptureStdout();
        parse(text);
        return testing::internal::GetCapturedStdout();
    }

    AsicDef asics_[kMaxAsics];
    RomDef roms_[kMaxRoms];
};

TEST_F(ConfigParser, ReadsTheIllustrativeFile) {
    parse("; illustrative chips and parts\n"
          "asic 4A10 FFFF CHIPA FFFF 0 0\n"
          "init_reg 30 FFFFEFFF 0 FFFFFFFF 1000\n"
          "wr_en 30 0 1\n"
          "wr_dis 30 0 0\n"
          "asic_sf 4B20 FFF0 CHIPB E4 F00000 500000\n"
          "rom 1234 FLASHA 10000 128\n"
          "rom 5678 FLASHB 20000 0\n"
          "repeat 3\n"
          "delay 2\n");
    ASSERT_EQ(atiConfig.asicCount, 2);
    ASSERT_EQ(atiConfig.romCount, 2);
    const AsicDef& a = atiConfig.asics[0];
    EXPECT_STREQ(a.kind, "asic");
    EXPECT_EQ(a.deviceId, 0x4A10);
    EXPECT_EQ(a.detectReg, 0xFFFF);
    ASSERT_EQ(a.initScript.count, 1);
    EXPECT_EQ(a.initScript.steps[0].offset, 0x30);
    EXPECT_EQ(a.initScript.steps[0].andMask, 0xFFFFEFFFu);
    EXPECT_EQ(a.initScript.steps[0].restoreMask, 0xFFFFFFFFu);
    EXPECT_EQ(a.initScript.steps[0].restoreValue, 0x1000u);
    EXPECT_EQ(a.writeEnableScript.count, 1);
    EXPECT_EQ(a.writeDisableScript.count, 1);
    const AsicDef& b = atiConfig.asics[1];
    EXPECT_STREQ(b.kind, "asic_sf");
    EXPECT_EQ(b.deviceId, 0x4B20);
    EXPECT_EQ(b.deviceMask, 0xFFF0);
    EXPECT_EQ(b.detectMask, 0xF00000u);
    EXPECT_EQ(b.detectValue, 0x500000u);
    EXPECT_TRUE(asicMatchesDevice(b, 0x4B2F));
    EXPECT_FALSE(asicMatchesDevice(b, 0x4B30));
    EXPECT_EQ(atiConfig.roms[0].romId, 0x1234);
    EXPECT_STREQ(atiConfig.roms[0].name, "FLASHA");
    EXPECT_EQ(atiConfig.roms[0].size, 0x10000u);
    EXPECT_EQ(atiConfig.roms[0].pageSize, 128u);
    EXPECT_EQ(atiConfig.roms[1].pageSize, 0u);
    EXPECT_EQ(atiConfig.programRepeat, 3);
    EXPECT_EQ(atiConfig.programDelay, 2);
}

TEST_F(ConfigParser, KeywordsIgnoreCaseAndKindKeepsIt) {
    parse("AsIc_SF 4B20 FFFF CHIPB FFFF 0 0\nROM 1234 F 10000 0\n");
    ASSERT_EQ(atiConfig.asicCount, 1);
    EXPECT_STREQ(atiConfig.asics[0].kind, "AsIc_SF");
    EXPECT_EQ(atiConfig.romCount, 1);
}

struct GrammarCase {
    const char* what;
    const char* text;
    int asics;
    int roms;
};

const GrammarCase kGrammarCases[] = {
    {"missing fields come from the next line, whose rest is then skipped",
     "rom 1234 FLASHA\n10000 128 rom 9999 X 10000 0\nrom 5678 B 10000 0\n", 0, 2},
    {"a field that does not convert drops the record and its line",
     "rom 1234 FLASHA SIZE 128 \nrom 5678 B 10000 0\n", 0, 1},
    {"a keyword ending at ';' reads its fields from the next line",
     "rom; a comment\n1234 FLASHA 10000 0\n", 0, 1},
    {"a keyword after a tab is a different word and its line is skipped",
     "\trom 1234 FLASHA 10000 0\nrom 5678 B 10000 0\n", 0, 1},
    {"hexadecimal fields take an optional 0x prefix",
     "rom 0x1234 FLASHA 0x10000 0\n", 0, 1},
    {"comments and blank lines are skipped", "; one\n\n   ; two\nrom 1234 A 10000 0 ; three\n", 0, 1},
    {"an unknown word reads no fields and drops its line only",
     "bogus 1 2 3\nrom 1234 A 10000 0\n", 0, 1},
    {"an unknown word alone on its line does not take the next line",
     "bogus\nrom 1234 A 10000 0\n", 0, 1},
    {"fields may be separated by tabs, the keyword only by a blank", "rom 1234\tA\t10000\t0\nrom\t1\tB\t10000\t0\n", 0, 1},
    {"a last line without a line end counts", "rom 1234 A 10000 0", 0, 1},
    {"a record cut off by the end of the file is dropped", "asic 4A10 FFFF CHIPA FFFF 0", 0, 0},
};

TEST_F(ConfigParser, Grammar) {
    for (const GrammarCase& c : kGrammarCases) {
        SetUp();
        parse(c.text);
        EXPECT_EQ(atiConfig.asicCount, c.asics) << c.what;
        EXPECT_EQ(atiConfig.romCount, c.roms) << c.what;
    }
}

TEST_F(ConfigParser, MissingFieldsTakeTheNextLine) {
    parse("rom 1234 FLASHA\n10000 128 rom 9999 X 10000 0\n");
    ASSERT_EQ(atiConfig.romCount, 1);
    EXPECT_EQ(atiConfig.roms[0].size, 0x10000u);
    EXPECT_EQ(atiConfig.roms[0].pageSize, 128u);
}

TEST_F(ConfigParser, LimitsDropSurplusRecords) {
    std::string text;
    for (int i = 0; i < 33; ++i) text += "asic " + std::to_string(1000 + i) + " FFFF C FFFF 0 0\n";
    for (int i = 0; i < 17; ++i) text += "init_reg 30 0 " + std::to_string(i) + " 0 0\n";
    for (int i = 0; i < 9; ++i) text += "wr_en 30 0 1\nwr_dis 30 0 0\n";
    for (int i = 0; i < 17; ++i) text += "end_reg 30 0 1\n";
    for (int i = 0; i < 257; ++i) text += "rom " + std::to_string(i) + " R 10000 0\n";
    parse(text);
    EXPECT_EQ(atiConfig.asicCount, 32);
    EXPECT_EQ(atiConfig.romCount, 256);
    const AsicDef& last = atiConfig.asics[31];
    EXPECT_EQ(last.initScript.count, 16);
    EXPECT_EQ(last.initScript.steps[15].orValue, 0x15u);  // "%x" reads 15 as 15h
    EXPECT_EQ(last.endScript.count, 16);
    EXPECT_EQ(last.writeEnableScript.count, 8);
    EXPECT_EQ(last.writeDisableScript.count, 8);
}

TEST_F(ConfigParser, ScriptLinesBelongToTheLastChip) {
    parse("init_reg 30 0 1 0 0\n"  // before any chip: dropped
          "asic 1 FFFF A FFFF 0 0\nrom 1 R 10000 0\nwr_en 30 0 1\n");
    ASSERT_EQ(atiConfig.asicCount, 1);
    EXPECT_EQ(atiConfig.asics[0].initScript.count, 0);
    EXPECT_EQ(atiConfig.asics[0].writeEnableScript.count, 1);
}

TEST_F(ConfigParser, RepeatAndDelayZero) {
    parse("repeat 0\ndelay 0\n");
    EXPECT_EQ(atiConfig.programRepeat, 1);
    EXPECT_EQ(atiConfig.programDelay, 0);
}

TEST_F(ConfigParser, LongNamesKeepFifteenCharactersAndDoNotDisturbTheNextField) {
    parse("asic 4A10 FFFF ABCDEFGHIJKLMNOPQRST E4 F00000 400000\n"
          "rom 1234 A123456789012345678901234567890 10000 0\n");
    ASSERT_EQ(atiConfig.asicCount, 1);
    EXPECT_STREQ(atiConfig.asics[0].name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(atiConfig.asics[0].detectReg, 0xE4);
    ASSERT_EQ(atiConfig.romCount, 1);
    EXPECT_STREQ(atiConfig.roms[0].name, "A12345678901234");
    EXPECT_EQ(atiConfig.roms[0].size, 0x10000u);
}

TEST_F(ConfigParser, WideValuesKeepTheirLowBits) {
    parse("asic 12345A10 FFFFF0FF CHIP 1000E4 1 1\n");
    ASSERT_EQ(atiConfig.asicCount, 1);
    EXPECT_EQ(atiConfig.asics[0].deviceMask, 0xF0FF);
    EXPECT_EQ(atiConfig.asics[0].deviceId, 0x5A10 & 0xF0FF);
    EXPECT_EQ(atiConfig.asics[0].detectReg, 0x00E4);
}

TEST_F(ConfigParser, TraceLines) {
    std::string trace = parseTraced("asic 4A1F FFF0 CHIPA E4 F00000 400000\n"
                                    "asic_sf 4B20 FFFF CHIPB FFFF 0 0\n"
                                    "init_reg 30 FFFFEFFF 0 FFFFFFFF 1000\n"
                                    "end_reg 34 0 5\nwr_en 30 0 80\nwr_dis 30 FFFFFF7F 0\n"
                                    "rom 37A1 A290011 20000 0\nrepeat 2\ndelay 3\n");
    EXPECT_EQ(trace,
              "0: asic 4a10 fff0 CHIPA e4 f00000 400000\n"
              "1: asic_sf 4b20 ffff CHIPB ffff 0 0\n"
              "init_reg 30 ffffefff 0 ffffffff 1000\n"
              "end_reg 34 0 5\n"
              "wr_en 30 0 80\n"
              "wr_dis 30 ffffff7f 0\n"
              "rom 37a1 A290011 20000 0\n");
}

}  // namespace
