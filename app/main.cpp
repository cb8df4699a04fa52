// Start-up: banner, the privilege check, the display card's vendor, and the
// branch to the ATI or NVIDIA path.
#include <cstdio>

#include "ati/commands/ati_commands.h"
#include "app/display_vendor.h"
#include "hw/platform.h"
#include "nv/commands/nv_command.h"

namespace {
constexpr const char* kVersion = "V1.1";
}

int tarnvelMain(int argc, char** argv) {
    std::printf("\nKestrova Flash Utility %s\n", kVersion);
    // Flash timing is done by busy waits, so the program must own the machine.
    if (platform::stackPrivilege() != 0) {
        std::printf("Please reboot to DOS and run again.\n");
        return 1;
    }
    DisplayVendor vendor = findDisplayVendor();
    std::printf("%s", displayVendorLine(vendor));
    switch (vendor) {
    case kVendorAti:
        return runAtiPath(argc, argv);
    case kVendorNvidia: {
        // Batch scripts read the exit status: a failed NVIDIA operation must
        // not end like a success. The usage text (-1) is not a failure.
        const int status = nvCommand(argc, argv);
        return status > 0 ? status : 0;
    }
    default:
        return 0;
    }
}
