/*
 * Decides whether the command line asks for the serprog server and, if so, turns it into
 * ServerOptions for runServer. Options are read in any order, as --name=value or --name value, and
 * a repeated one overrides the earlier. The first error prints the usage line and returns its
 * status before any server starts.
 */
#include "sim/serprog/serprog_command_line.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "sim/serprog/serprog_server.h"

namespace sim::serprog {
namespace {

constexpr int kUsageStatus = 2;
constexpr char kUsage[] = "--serprog PORT --part NAME [--image FILE] [--idle SECONDS]";

// The whole text must be digits: from_chars takes no sign or leading space and reports overflow,
// and the end check refuses 80x.
bool readNumber(const std::string& text, unsigned long long limit, unsigned long long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

int usage(const std::string& problem) {
    std::fprintf(stderr, "tarnvel-sim: %s (serprog: %s)\n", problem.c_str(), kUsage);
    return kUsageStatus;
}

}  // namespace

// Scanning stops at the first argument without leading dashes, even if it is an option's value:
// --part=X --serprog 1 is recognised, --part X --serprog 1 is not.
bool isServerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.rfind("--", 0) != 0 || argument == "--")
            return false;
        if (argument == "--serprog" || argument.rfind("--serprog=", 0) == 0)
            return true;
    }
    return false;
}

int serverMain(int argc, char** argv) {
    ServerOptions options;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Splitting at the first equals sign keeps later ones in the value: --image=a=b names a=b.
        // Without one, substr returns the whole argument.
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        std::string value;
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return usage(option + " needs a value");
        unsigned long long number = 0;
        if (option == "--serprog") {
            if (!readNumber(value, 65535, number))
                return usage("bad port " + value);
            options.port = static_cast<uint16_t>(number);
            havePort = true;
        } else if (option == "--part") {
            options.part = value;
        } else if (option == "--image") {
            options.image = value;
        } else if (option == "--idle") {
            if (!readNumber(value, 86400, number) || number == 0)
                return usage("bad idle limit " + value);
            options.idleLimit = std::chrono::seconds(number);
        } else {
            return usage("unknown option " + argument);
        }
    }
    // Checked after the loop because order is free; an empty --part= counts as missing.
    if (!havePort || options.part.empty())
        return usage("--serprog needs a port and a part");
    return runServer(options);
}

}  // namespace sim::serprog
