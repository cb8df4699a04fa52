// BNDN.INI: the lines readIniValue takes a key's value from, and the card
// selectBoardFromIni picks by it (or the end of the program when none fits).
#include <gtest/gtest.h>

#include <string>

#include "ati/adapter/adapter_table.h"
#include "ati/adapter/board_file.h"
#include "tests/support/machine_fixture.h"

namespace {

class BoardFileTest : public MachineTest {
protected:
    void writeIni(const std::string& text) { folder().write("BNDN.INI", text); }

    // The value readIniValue gives for key, or "<none>" when it finds no line.
    std::string valueOf(const std::string& key) {
        char value[256] = "stale";
        if (!readIniValue("BNDN.INI", key.c_str(), value, sizeof value)) {
            EXPECT_STREQ(value, "");
            return "<none>";
        }
        return value;
    }

    // Three cards: 01:00.0, 01:01.0 and 02:00.0.
    void fillAdapters() {
        AdapterTable.count = 3;
        AdapterTable.entries[0] = {.bus = 1, .devfn = 0x00};
        AdapterTable.entries[1] = {.bus = 1, .devfn = 0x08};
        AdapterTable.entries[2] = {.bus = 2, .devfn = 0x00};
    }

    // The adapter chosen, or -1 when the program ended (with status 1).
    int select(std::string& console) {
        int chosen = -1;
        testing::internal::CaptureStdout();
        int status = exitStatusOf([&] { chosen = selectBoardFromIni(); });
        console = testing::internal::GetCapturedStdout();
        if (status != -1) {
            EXPECT_EQ(status, 1);
            return -1;
        }
        return chosen;
    }
};

TEST_F(BoardFileTest, ReadsTheValueOfTheFirstLineForTheKey) {
    struct Case {
        const char* file;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"bn=0x1\n", "bn", "0x1\n"},
        {"BN = 0x01\n", "bn", " 0x01\n"},                       // any case; the blanks stay in the value
        {"[BOARD]\nbn=0x02\n", "bn", "0x02\n"},                 // section headers are passed over
        {"bn=0x03\n[OTHER]\nbn=0x04\n", "bn", "0x03\n"},        // the first line counts, sections or not
        {"[bn=0x05]\nbn=0x06\n", "bn", "0x06\n"},               // a line with "[" is never a key line
        {"\n\n\nbn=0x07", "bn", "0x07"},                        // empty lines; no line end at the end
        {"bnx=0x08\n", "bn", "0x08\n"},                         // only the key's length is compared
        {"bn=0x09=junk\n", "bn", "0x09"},                       // up to the next "="
        {"bn\n", "bn", ""},                                     // found, but no value
        {"dn=0x08\nbn=0x01\n", "dn", "0x08\n"},
        {"xbn=0x01\n", "bn", "<none>"},
        {"b\nn\n", "bn", "<none>"},
        {"", "bn", "<none>"},
    };
    for (const Case& c : cases) {
        writeIni(c.file);
        EXPECT_EQ(valueOf(c.key), c.value) << c.file;
    }
}

TEST_F(BoardFileTest, MissingFileGivesNoValue) { EXPECT_EQ(valueOf("bn"), "<none>"); }

TEST_F(BoardFileTest, ValueIsCutToTheBufferGiven) {
    writeIni("bn=0x0123456789\n");
    char value[5] = {};
    EXPECT_TRUE(readIniValue("BNDN.INI", "bn", value, sizeof value));
    EXPECT_STREQ(value, "0x01");
}

TEST_F(BoardFileTest, SelectsTheAdapterAtTheLocation) {
    boot("privilege = 0\n");
    struct Case {
        const char* file;
        int adapter;  // -1: "No match found" and the end of the program
        const char* info;
    };
    const Case cases[] = {
        {"bn=0x1\ndn=0x0\n", 0, "BN[0x01] DN[0x00]"},
        {"BN = 0x01\nDN = 0x00\n", 0, "BN[0x01] DN[0x00]"},   // the same location
        {"bn=0x01\ndn=0x08\n", 1, "BN[0x01] DN[0x08]"},        // 08h is device 1, function 0
        {"dn=0x00\nbn=0x02\n", 2, "BN[0x02] DN[0x00]"},
        {"bn=0x102\ndn=0x100\n", 2, "BN[0x02] DN[0x00]"},      // only the low 8 bits count
        {"bn=ignore\ndn=0x08\n", 1, "BN[0x00] DN[0x08]"},      // any bus
        {"bn=0x02\ndn=ignore\n", 2, "BN[0x02] DN[0x00]"},      // any device on bus 2
        {"bn=1\ndn=0x00\n", -1, "BN[0x00] DN[0x00]"},          // no "0x": no usable bus
        {"dn=0x08\n", -1, "BN[0x00] DN[0x08]"},                // no bus at all
        {"bn=0x03\ndn=0x00\n", -1, "BN[0x03] DN[0x00]"},       // no card there
    };
    for (const Case& c : cases) {
        fillAdapters();
        writeIni(c.file);
        std::string console;
        int adapter = select(console);
        EXPECT_EQ(adapter, c.adapter) << c.file;
        std::string expected = std::string("\"BNDN.INI\" File Info: ") + c.info + " \n";
        if (c.adapter < 0) expected += "\n\nNo match found. Please check \"BNDN.INI\" file!\n";
        EXPECT_EQ(console, expected) << c.file;
    }
}

TEST_F(BoardFileTest, EndsWithoutTheFileOrWithoutAdapters) {
    boot("privilege = 0\n");
    fillAdapters();
    std::string console;
    EXPECT_EQ(select(console), -1);
    EXPECT_EQ(console, "\n\nUnable to open file BNDN.INI!!!\n");

    AdapterTable.count = 0;
    writeIni("bn=ignore\ndn=ignore\n");
    EXPECT_EQ(select(console), -1);
    EXPECT_EQ(console,
              "\"BNDN.INI\" File Info: BN[0x00] DN[0x00] \n\n\nNo match found. Please check \"BNDN.INI\" file!\n");
}

}  // namespace
