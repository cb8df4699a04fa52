// ROM texts go to the terminal with every control character but CR, LF and
// TAB shown as '.'.
#include <gtest/gtest.h>

#include <string>

#include "core/printable_text.h"

namespace {

TEST(PrintableText, ShowsControlCharactersAsDots) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"ATI RAGE 128 PRO", "ATI RAGE 128 PRO"},
        {"\x1b]0;owned\x07\x1b[2J", ".]0;owned..[2J"},
        {"line\r\nnext\tcol", "line\r\nnext\tcol"},
        {"\x01\x1f\x7f\x9b\x80", "....."},
        {"\xa0\xe9\xff", "\xa0\xe9\xff"},  // letters of an 8-bit code page stay
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        makePrintable(text.data());
        EXPECT_EQ(text, c.out);
        for (size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(printableChar(c.in[i]), c.out[i]);
    }
}

}  // namespace
