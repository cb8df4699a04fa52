// vevederu.cfg and BNDN.INI are read only when they are regular files (after
// links): a FIFO in their place would hold the run until someone wrote to it,
// a folder or a device is no configuration. Each is refused as a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "flash_machine.h"

namespace flashtest::config_file_kind_test {

namespace fs = std::filesystem;

struct Plant {
    const char* what;
    void (*make)(const fs::path& place);
};

const Plant kPlants[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    {"a link to a FIFO",
     [](const fs::path& p) {
         ASSERT_EQ(mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p.filename().string() + ".fifo", p);
     }},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
};

struct File {
    const char* name;
    std::vector<std::string> arguments;
};

const File kFiles[] = {
    {"vevederu.cfg", {"-nw", "-i"}},
    {"BNDN.INI", {"-nw", "-pm", "-bndn", "new.rom"}},
};

TEST(ConfigFileKind, WhatIsNotARegularFileIsRefusedAsMissing) {
    for (const File& file : kFiles) {
        scenario::Directory missing;
        install(missing, {{.rom = cardBios()}});
        missing.write("new.rom", text(fileBios()));
        fs::remove(missing / file.name);
        const scenario::Result expected = missing.run(file.arguments);
        for (const Plant& plant : kPlants) {
            SCOPED_TRACE(std::string(file.name) + " as " + plant.what);
            scenario::Directory dir;
            install(dir, {{.rom = cardBios()}});
            dir.write("new.rom", text(fileBios()));
            fs::remove(dir / file.name);
            plant.make(dir / file.name);
            scenario::Result r = dir.run(file.arguments);
            EXPECT_EQ(r.out, expected.out);
            EXPECT_EQ(r.status, expected.status);
        }
    }
}

// A link to a regular file is read as the file.
TEST(ConfigFileKind, LinkToARegularFileIsRead) {
    scenario::Directory dir;
    install(dir, {{.rom = cardBios()}});
    const scenario::Result plain = dir.run({"-nw", "-i"});
    fs::rename(dir / "vevederu.cfg", dir / "real.cfg");
    fs::create_symlink("real.cfg", dir / "vevederu.cfg");
    scenario::Result r = dir.run({"-nw", "-i"});
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.status, plain.status);
}

}  // namespace flashtest::config_file_kind_test
