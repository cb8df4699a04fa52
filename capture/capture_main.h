// tarnvel-capture FOLDER: the display cards of this PC written as a machine
// for tarnvel-sim, so that a flash can be rehearsed on a twin of the card.
// Each platform's main() calls this with the command line (argv[0] first).
#pragma once

int captureMain(int argc, char** argv);
