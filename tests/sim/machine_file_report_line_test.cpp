// A bad machine file is reported in one line even when the problem quotes
// line ends or other control characters from the file: in a key, in a value,
// or in what the TOML reader saw where it stopped.
#include <gtest/gtest.h>

#include <string>

#include "machine_text.h"

namespace {

using simtest::kAtiCard;
using simtest::problemWith;

TEST(MachineFileReportLine, ControlCharactersOfTheFileAreShownEscaped) {
    struct Case {
        std::string toml;
        std::string report;
    };
    const Case cases[] = {
        {"\"a\\nb\" = 1\n", "m.toml:1: unknown key \"a\\nb\""},
        {kAtiCard + "link = \"p\\r\\u0000\"\n", "m.toml:5: \"link\" must be \"agp\", \"pcie\" or \"pci\", not \"p\\r\\x00\""},
        {kAtiCard + "[card.ati]\nflash = \"SST\\u001b[2J\\tX\"\n", "m.toml:6: unknown flash part \"SST\\x1B[2J\tX\""},
    };
    for (const Case& c : cases) EXPECT_EQ(problemWith(c.toml), c.report) << c.toml;
}

TEST(MachineFileReportLine, TheTomlReadersOwnReportStaysOneLine) {
    // The reader quotes what it saw, the line end included.
    std::string report = problemWith("privilege = fa\n");
    EXPECT_EQ(report.rfind("m.toml:1: ", 0), 0u) << report;
    EXPECT_EQ(report.find('\n'), std::string::npos) << report;
}

}  // namespace
