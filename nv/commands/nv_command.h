// The NVIDIA path: its own command line, given exactly as the program got it.
#pragma once

int nvCommand(int argc, char** argv);
