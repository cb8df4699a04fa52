// A BIOS file that cannot seek (a pipe on stdin, or `<(cat new.rom)`) is
// read whole and flashes exactly as the same regular file does, on both
// vendors; one holding more than 16 MB, a device or a folder is refused with
// the text of a file that cannot be opened. A prompt never takes its key
// from a BIOS file on stdin: the simulator declines it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_machine.h"
#include "nv_flash_machine.h"
#include "serial_flash_machine.h"

namespace {

using biosimage::Bytes;

constexpr size_t kPipeLimit = 16 * 1024 * 1024;

// A run with a shell prefix (what feeds the pipe) and redirections of the
// simulator's own descriptors.
scenario::Result runShell(const scenario::Directory& dir, const std::string& feed,
                          const std::vector<std::string>& arguments, const std::string& redirections) {
    std::string command = "cd " + scenario::shellQuote(dir.path().string()) + " && " + feed + " " +
                          scenario::simulatorCommand();
    for (const std::string& a : arguments) command += " " + scenario::shellQuote(a);
    command += " " + redirections + " >.stdout 2>.stderr";
    int raw = std::system(command.c_str());
    scenario::Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = dir.read(".stdout");
    result.err = dir.read(".stderr");
    return result;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One card of each kind of flash, with its old ROM and the file to flash.
struct CardSetup {
    const char* what;
    std::vector<std::string> command;  // before the file name
    void (*install)(const scenario::Directory& dir);
};

const CardSetup kSetups[] = {
    {"NVIDIA, parallel EEPROM", {"-p"},
     [](const scenario::Directory& dir) {
         nvflash::install(dir, {.eeprom = "SST29EE512", .partSize = 64 * nvflash::KiB, .rom = nvflash::cardBios()});
         dir.write("new.rom", nvflash::text(nvflash::fileBios()));
     }},
    {"ATI, parallel flash", {"-nw", "-p"},
     [](const scenario::Directory& dir) {
         flashtest::install(dir, {{.rom = flashtest::cardBios()}});
         dir.write("new.rom", flashtest::text(flashtest::fileBios()));
     }},
    {"ATI, serial flash", {"-nw", "-p"},
     [](const scenario::Directory& dir) {
         serialflash::install(dir, {{.device = 0x5159, .romType = 6, .flash = "M25P05",
                                     .rom = serialflash::oldBios(0x5159)}});
         dir.write("new.rom", serialflash::text(serialflash::bios(0x5159, 0x10000)));
     }},
};

std::vector<std::string> with(std::vector<std::string> command, const std::string& name) {
    command.push_back(name);
    return command;
}

TEST(PipedBiosFile, FlashesAsTheSameRegularFile) {
    struct Way {
        const char* what;
        std::string name, feed, redirections;
    };
    const Way ways[] = {
        {"stdin", "/dev/stdin", "cat new.rom |", ""},
        {"a pipe of its own, as <(cat new.rom)", "/dev/fd/3", "cat new.rom |", "3<&0 </dev/null"},
    };
    for (const CardSetup& setup : kSetups) {
        scenario::Directory plain;
        setup.install(plain);
        const scenario::Result expected = plain.run(with(setup.command, "new.rom"));
        ASSERT_EQ(expected.status, 0) << setup.what << "\n" << expected.out;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(setup.what) + ", " + way.what);
            scenario::Directory dir;
            setup.install(dir);
            scenario::Result r = runShell(dir, way.feed, with(setup.command, way.name), way.redirections);
            EXPECT_EQ(r.out, replaced(expected.out, "new.rom", way.name));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(flashtest::sameRom(dir.read("card0.rom"), plain.read("card0.rom")));
        }
    }
}

// Refused before anything is written, as a file that is not there.
TEST(PipedBiosFile, WhatCannotBeReadWholeIsRefusedAsAnUnopenableFile) {
    struct Refusal {
        const char* what;
        std::string name, feed;
    };
    const Refusal refusals[] = {
        {"a pipe of 16 MB and one byte", "/dev/stdin",
         "(cat new.rom; head -c " + std::to_string(kPipeLimit + 1 - 0x10000) + " /dev/zero | tr '\\0' '\\377') |"},
        {"a device", "/dev/zero", ""},
        {"a folder", "folder", "mkdir folder &&"},
    };
    for (const CardSetup& setup : kSetups) {
        scenario::Directory missing;
        setup.install(missing);
        const scenario::Result expected = missing.run(with(setup.command, "missing.rom"));
        const std::string card = missing.read("card0.rom");  // as the simulator writes it back
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(std::string(setup.what) + ", " + refusal.what);
            scenario::Directory dir;
            setup.install(dir);
            scenario::Result r = runShell(dir, refusal.feed, with(setup.command, refusal.name), "");
            EXPECT_EQ(r.out, replaced(expected.out, "missing.rom", refusal.name));
            EXPECT_EQ(r.status, expected.status);
            EXPECT_TRUE(flashtest::sameRom(dir.read("card0.rom"), card));
        }
    }
}

// 16 MB exactly is still read: an image followed by erased bytes.
TEST(PipedBiosFile, PipeOfSixteenMegabytesIsFlashed) {
    scenario::Directory dir;
    kSetups[0].install(dir);
    const std::string feed =
        "(cat new.rom; head -c " + std::to_string(kPipeLimit - 0x10000) + " /dev/zero | tr '\\0' '\\377') |";
    scenario::Result r = runShell(dir, feed, {"-p", "/dev/stdin"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(flashtest::sameRom(dir.read("card0.rom"), dir.read("new.rom")));
}

// The prompts read no key from the BIOS file on stdin (here the pipe would
// already be empty, and a file's bytes are no answer): declined with 'n',
// after which the keys have ended, so a wait for another key ends the run.
TEST(PipedBiosFile, PromptIsDeclinedWhenTheFileIsStdin) {
    {
        SCOPED_TRACE("NVIDIA, PCI IDs that differ");
        scenario::Directory dir;
        nvflash::install(dir, {.eeprom = "SST29EE512", .partSize = 64 * nvflash::KiB, .rom = nvflash::cardBios()});
        const Bytes other = nvflash::bios(3, 0x5A, 64 * nvflash::KiB, 0x0321);
        dir.write("new.rom", nvflash::text(other));
        scenario::Result r = runShell(dir, "cat new.rom |", {"-p", "/dev/stdin"}, "");
        EXPECT_EQ(r.status, 9);
        EXPECT_NE(r.out.find("Continue anyway? [y|n]\n"), std::string::npos) << r.out;
        EXPECT_TRUE(flashtest::sameRom(dir.read("card0.rom"), nvflash::text(nvflash::cardBios())));
    }
    {
        SCOPED_TRACE("ATI, the confirmation of -u");
        scenario::Directory dir;
        kSetups[1].install(dir);
        const std::string card = flashtest::partContents(flashtest::cardBios(), 0x20000);
        scenario::Result r = runShell(dir, "", {"-u", "/dev/stdin"}, "<new.rom");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, flashtest::kBanner + "WARNING !!! Are you sure to force flashing?(y/n) n\n");
        EXPECT_TRUE(flashtest::sameRom(dir.read("card0.rom"), card));
    }
    {
        SCOPED_TRACE("ATI, the wait for '1' after a refusal");
        scenario::Directory dir;
        kSetups[1].install(dir);
        scenario::Result r = runShell(dir, "head -c " + std::to_string(kPipeLimit + 1) + " /dev/zero |",
                                      {"-pm", "0", "/dev/stdin"}, "");
        EXPECT_EQ(r.status, 124);
        EXPECT_EQ(r.err, "tarnvel-sim: no more keys on stdin\n");
        EXPECT_NE(r.out.find("ERROR 0FL01 : press '1' to continue\n"), std::string::npos) << r.out;
    }
}

}  // namespace
