// A flash whose new contents cannot be written back to the card's image file
// did not persist: the run ends with status 123 and a line naming the file,
// which keeps its old contents, whatever the program printed.
#include <gtest/gtest.h>

#include <filesystem>

#include "flash_machine.h"
#include "tests/support/file_size_limit.h"

namespace flashtest::write_back_failure_test {

TEST(WriteBackFailure, EndsWithStatus123AndTheOldFileWhole) {
    struct Case { const char* what; std::vector<std::string> arguments; std::string end; };
    const Case cases[] = {
        {"a good flash", {"-p", "new.rom"}, ""},
        {"a good flash and a restart", {"-p", "new.rom", "r"}, "tarnvel-sim: machine restarted\n"},
    };
    const Bytes card = cardBios();
    const Bytes file = fileBios();
    for (const Case& c : cases) {
        scenario::Directory directory;
        install(directory, {{.rom = card}});
        directory.write("new.rom", text(file));
        scenario::Result result;
        {
            // The 128 KB image cannot be written; the console text can.
            scenario::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.ok());
            result = directory.run(c.arguments);
        }
        EXPECT_EQ(result.out, kBanner + checkLines() + flashType(0xD5BF, "SST39VF010") + successLines(65536, true))
            << c.what;
        EXPECT_EQ(result.err, "tarnvel-sim: cannot write back the image \"./card0.rom\": File too large; "
                              "the file keeps its old contents\n" + c.end)
            << c.what;
        EXPECT_EQ(result.status, 123) << c.what;
        EXPECT_TRUE(sameRom(directory.read("card0.rom"), text(card))) << c.what;
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path())) files += entry.is_regular_file();
        EXPECT_EQ(files, 4u) << c.what << ": card0.rom, machine.toml, vevederu.cfg, new.rom and no temporary file";
    }
}

}  // namespace flashtest::write_back_failure_test
