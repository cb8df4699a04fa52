// The program's result files on the real PC, where it runs as root: a symbolic
// link planted in the place of errorid.tmp or error.log is refused with one
// line on stderr, whatever it points at stays as it was, and the run goes on
// as when the file cannot be created.
#include <sys/stat.h>

#include "ati/commands/report_result.h"
#include "ati/commands/error_log.h"
#include "core/run_options.h"
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

struct ResultFile {
    const char* name;
    void (*write)();
    const char* contents;  // what the write leaves in a plain file
};

const ResultFile kResultFiles[] = {
    {"errorid.tmp", [] { EXPECT_EQ(reportResult(0, "0FL01"), 0); }, "PASS\n"},
    {"error.log", [] { writeErrorLog("\nBIOS file is not for this board"); },
     "\nBIOS file is not for this board"},
};

// The program writes its result files into the current folder: each test
// works in a fresh one, and the files it points links at live in another.
class ResultFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        start = fs::current_path();
        fs::current_path(work.path());
        runOptions = {};
        runOptions.writeResultFile = true;  // "-ps"
        runOptions.noWait = true;
    }
    void TearDown() override {
        runOptions = {};
        fs::current_path(start);
    }

    fs::path start;
    TempFolder work, elsewhere;
};

TEST_F(ResultFilesTest, PlainFileIsCreatedOrTruncated) {
    for (const ResultFile& file : kResultFiles) {
        SCOPED_TRACE(file.name);
        file.write();
        EXPECT_EQ(readFile(file.name), file.contents);
        writeFile(file.name, std::string(200, 'x'));  // an older, longer result
        file.write();
        EXPECT_EQ(readFile(file.name), file.contents);
    }
}

TEST_F(ResultFilesTest, PlantedLinkIsRefusedAndItsTargetKept) {
    for (const ResultFile& file : kResultFiles) {
        // A link to a file of the system, and one to a file not there yet
        // that root would otherwise create wherever the link says.
        for (bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(file.name) + (targetExists ? ", existing target" : ", dangling"));
            const fs::path target = elsewhere.path() / (std::string("target-of-") + file.name);
            if (targetExists) writeFile(target, "precious\n");
            fs::create_symlink(target, file.name);

            testing::internal::CaptureStderr();
            file.write();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      std::string("tarnvel: ") + file.name + " is a symbolic link: not written\n");

            if (targetExists)
                EXPECT_EQ(readFile(target), "precious\n");
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
            EXPECT_TRUE(fs::is_symlink(file.name));
            EXPECT_EQ(fs::read_symlink(file.name), target);
            fs::remove(file.name);
            fs::remove(target);
        }
    }
}

// A FIFO with no reader would block an ordinary open for writing until
// someone reads it: the run would hang at its very end.
TEST_F(ResultFilesTest, FifoIsRefusedWithoutWaiting) {
    for (const ResultFile& file : kResultFiles) {
        SCOPED_TRACE(file.name);
        ASSERT_EQ(mkfifo(file.name, 0600), 0);
        testing::internal::CaptureStderr();
        file.write();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("tarnvel: ") + file.name + " is not a regular file: not written\n");
        EXPECT_TRUE(fs::is_fifo(file.name));
        fs::remove(file.name);
    }
}

}  // namespace
}  // namespace linux_test
