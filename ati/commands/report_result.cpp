#include "ati/commands/report_result.h"

#include <cstdio>
#include <cstring>

#include "core/run_options.h"
#include "hw/platform.h"
#include "hw/video_bios.h"

namespace {

constexpr uint8_t kBlinkingLightRed = 0x8C;
constexpr uint8_t kLightRed = 0x0C;

void writeResultFile(const char* text) {
    if (!runOptions.writeResultFile) return;
    FILE* file = platform::createResultFile("errorid.tmp");
    if (file == nullptr) return;  // the run goes on without it
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

}  // namespace

int reportResult(int result, const char* errorId) {
    if (result == 0) {
        writeResultFile("PASS");
        return 0;
    }
    char line[12];
    std::snprintf(line, sizeof line, "ERROR %-5.5s", errorId);
    writeResultFile(errorId);
    std::printf("\n   ");
    std::fflush(nullptr);
    for (int i = 0; i < 11; ++i) videoPutChar(line[i], i < 5 ? kBlinkingLightRed : kLightRed);
    if (!runOptions.noWait) {
        std::printf(" : press '1' to continue\n");
        std::fflush(nullptr);
        for (;;) {
            if (platform::keyAvailable() && platform::readKey() == '1') break;
        }
    }
    return result;
}
