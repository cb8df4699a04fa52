// The simulator's serprog mode on its command line:
//   tarnvel-sim --serprog PORT --part NAME [--image FILE] [--idle SECONDS]
#pragma once

namespace sim::serprog {

// True when the simulator's leading options ask for the serprog programmer.
bool isServerCommandLine(int argc, char** argv);

// Reads the options and serves; returns the exit status (2 for a bad line).
int serverMain(int argc, char** argv);

}  // namespace sim::serprog
