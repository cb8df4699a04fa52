// One run at a time on a machine: two runs on one machine file would each
// write back the images they hold, the later one over the other's flash.
// The lock is flock(2) on the machine file itself, opened for reading, so
// nothing is created (a read-only folder still serves) and the kernel drops
// it when the process ends, however it ends.
#pragma once
#include <filesystem>

namespace sim {

// Takes the lock for the rest of the process; false when another run holds
// it. A file that cannot be opened is left to the machine file's loader,
// which says why.
bool lockMachineFile(const std::filesystem::path& file);

}  // namespace sim
