#include <gtest/gtest.h>

#include <sstream>

#include "rescue/command_file.h"

namespace {

using Words = std::vector<std::string>;

std::vector<CommandLine> read(const std::string& text) {
    std::istringstream in(text);
    return readCommandFile(in);
}

TEST(CommandFile, SplitsAtBlanksWithoutAnyShellMeaning) {
    auto lines = read("-s   backup.rom\n\t-p\t$HOME/*.rom  \"a b\" 'c'\ncapture twin\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].words, (Words{"-s", "backup.rom"}));
    EXPECT_EQ(lines[1].words, (Words{"-p", "$HOME/*.rom", "\"a", "b\"", "'c'"}));
    EXPECT_EQ(lines[2].words, (Words{"capture", "twin"}));
}

TEST(CommandFile, SkipsCommentsAndEmptyLinesAndKeepsTheLineNumbers) {
    auto lines = read("# save first\n\n   \n  # indented comment\n-i\n-c#not a comment\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].lineNumber, 5);
    EXPECT_EQ(lines[0].words, (Words{"-i"}));
    EXPECT_EQ(lines[1].lineNumber, 6);
    EXPECT_EQ(lines[1].words, (Words{"-c#not", "a", "comment"}));
}

// Files written by Notepad: a byte order mark, CR LF, no line end at the end.
TEST(CommandFile, DropsTheByteOrderMarkAndCarriageReturns) {
    auto lines = read("\xEF\xBB\xBF-i\r\n\r\n-s backup.rom\r\n-c");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].words, (Words{"-i"}));
    EXPECT_EQ(lines[1].lineNumber, 3);
    EXPECT_EQ(lines[1].words, (Words{"-s", "backup.rom"}));
    EXPECT_EQ(lines[2].words, (Words{"-c"}));
}

TEST(CommandFile, AByteOrderMarkLaterInTheFileIsPartOfTheLine) {
    auto lines = read("-i\n\xEF\xBB\xBF-c\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].words, (Words{"\xEF\xBB\xBF-c"}));
}

}  // namespace
