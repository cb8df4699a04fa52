// The ATI path: vevederu.cfg, the switches, one command, the result.
#pragma once

// Returns the exit status (argv as the program got it, argv[0] first).
int runAtiPath(int argc, char** argv);

// Takes "-ps", "-nw", "-d" and "-f" off the command line (setting their
// flags) wherever they stand; returns the new count. "-nl" prints the
// error identifier list and ends the program with status 1.
int removeSwitches(int argc, char** argv);

void printUsage();
