// On the NVIDIA command line '/' starts an option as '-' does, but on this
// system it also starts every absolute path: "/srv/new.rom" must not read as
// the save option with the name "rv/new.rom". An existing file or folder, or
// an argument with another '/' after the option letter, is a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_options.h"
#include "nv/commands/nv_request.h"

namespace {

struct Parsed {
    bool version, save, flash, forced;
    std::string saveName, flashName;
};

Parsed parse(std::vector<std::string> arguments) {
    runOptions = {};
    std::vector<char*> argv{const_cast<char*>("tarnvel")};
    for (std::string& a : arguments) argv.push_back(a.data());
    NvRequest r = parseNvCommandLine(int(argv.size()), argv.data());
    Parsed p{r.wantVersion, r.wantSave, r.wantFlash, runOptions.forcedFlash, chosenSaveName(r), chosenFlashName(r)};
    runOptions = {};
    return p;
}

TEST(NvCommandLinePaths, AbsolutePathsAreNamesAndDosOptionsStay) {
    struct Case {
        std::vector<std::string> arguments;
        Parsed expected;
    };
    const Case cases[] = {
        // Paths: a second '/' after the option letter, whether it exists or not.
        {{"-p", "/srv/no-such-folder/new.rom"}, {false, false, true, false, "", "/srv/no-such-folder/new.rom"}},
        {{"-p", "/usr/share/new.rom"}, {false, false, true, false, "", "/usr/share/new.rom"}},  // not u
        {{"/var/backup.rom", "-s"}, {false, true, false, false, "/var/backup.rom", ""}},         // not v
        {{"-s", "/sv/old.rom", "-p", "/pv/new.rom"}, {false, true, true, false, "/sv/old.rom", "/pv/new.rom"}},
        // Paths: existing folders of the root, with no further '/'.
        {{"-s", "/sys"}, {false, true, false, false, "/sys", ""}},
        {{"-p", "/usr"}, {false, false, true, false, "", "/usr"}},
        {{"-p", "/"}, {false, false, true, false, "", "/"}},
        // The DOS forms.
        {{"/s"}, {false, true, false, false, "", ""}},
        {{"/sX.ROM"}, {false, true, false, false, "X.ROM", ""}},
        {{"/p", "X.ROM"}, {false, false, true, false, "", "X.ROM"}},
        {{"/U", "X.ROM"}, {false, false, true, true, "", "X.ROM"}},
        {{"/v", "/c"}, {true, false, false, false, "", ""}},
        // The one leftover: a name in the root that does not exist yet.
        {{"/save.rom"}, {false, true, false, false, "ave.rom", ""}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        SCOPED_TRACE(line);
        Parsed p = parse(c.arguments);
        EXPECT_EQ(p.version, c.expected.version);
        EXPECT_EQ(p.save, c.expected.save);
        EXPECT_EQ(p.flash, c.expected.flash);
        EXPECT_EQ(p.forced, c.expected.forced);
        if (p.save) {
            EXPECT_EQ(p.saveName, c.expected.saveName);
        }
        if (p.flash) {
            EXPECT_EQ(p.flashName, c.expected.flashName);
        }
    }
}

}  // namespace
